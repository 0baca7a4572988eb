#pragma once

#include "platform/Win32.h"

// Byte access to the PC speaker's I/O ports: the interval timer's channel 2 (0x42), its control
// word (0x43) and the speaker control port (0x61).
class PortIo {
public:
    static constexpr WORD TimerChannel2 = 0x42;
    static constexpr WORD TimerControl = 0x43;
    static constexpr WORD SpeakerControl = 0x61;

    virtual ~PortIo() = default;
    virtual BYTE inPort(WORD port) = 0;
    virtual void outPort(WORD port, BYTE value) = 0;
};
