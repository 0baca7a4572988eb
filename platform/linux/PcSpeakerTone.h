#pragma once

#include "platform/linux/ToneOutput.h"

// The PC speaker through its input device (EV_SND / SND_TONE), when one is present and writable.
class PcSpeakerTone final : public ToneOutput {
public:
    PcSpeakerTone();
    ~PcSpeakerTone() override;
    PcSpeakerTone(const PcSpeakerTone&) = delete;
    PcSpeakerTone& operator=(const PcSpeakerTone&) = delete;

    bool play(DWORD frequency, DWORD duration) override;

private:
    bool setTone(int frequency);
    int m_fd = -1;
};
