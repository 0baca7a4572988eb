#pragma once

#include "platform/linux/ToneOutput.h"

// The PC speaker through its input device (EV_SND / SND_TONE), when one is present and writable.
// Closing the device does not stop a tone, so it is switched off when this object goes and when
// SIGTERM, SIGINT or SIGHUP end the process during a note.
class PcSpeakerTone final : public ToneOutput {
public:
    PcSpeakerTone();
    // Takes over an open device (tests hand in a pipe or a file that records the events).
    explicit PcSpeakerTone(int deviceFd);
    ~PcSpeakerTone() override;
    PcSpeakerTone(const PcSpeakerTone&) = delete;
    PcSpeakerTone& operator=(const PcSpeakerTone&) = delete;

    bool play(DWORD frequency, DWORD duration) override;

private:
    bool setTone(int frequency);
    int m_fd = -1;
};
