#pragma once

#include "platform/Win32.h"

// One way of sounding a tone. play() returns when the note is over, or false at once when this
// way cannot sound it, so the caller can try the next one.
class ToneOutput {
public:
    virtual ~ToneOutput() = default;
    virtual bool play(DWORD frequency, DWORD duration) = 0;
};
