#pragma once

#include "platform/Kernel.h"
#include "platform/linux/AlsaTone.h"
#include "platform/linux/PcSpeakerTone.h"

// The system services on Linux: a monotonic tick counter, the NT family, and Beep through the PC
// speaker device, else the sound card, else a silent wait of the note's length.
class LinuxKernel final : public Kernel {
public:
    LinuxKernel();

    DWORD GetTickCount() override;
    void Sleep(DWORD milliseconds) override;
    BOOL GetVersionEx(OSVERSIONINFO* info) override;
    BOOL Beep(DWORD frequency, DWORD duration) override;
    void PrepareBeep() override;

private:
    PcSpeakerTone m_pcSpeaker;
    AlsaTone m_soundCard;
};
