#pragma once

#include "platform/Kernel.h"
#include "platform/linux/PcSpeakerTone.h"
#include "platform/linux/SquareWaveTone.h"

#include <memory>

// The system services on Linux: a monotonic tick counter, the NT family, and Beep through the PC
// speaker device, else the desktop's sound output, else a silent wait of the note's length.
class LinuxKernel final : public Kernel {
public:
    explicit LinuxKernel(std::shared_ptr<DesktopSound> soundOutput);

    DWORD GetTickCount() override;
    void Sleep(DWORD milliseconds) override;
    BOOL GetVersionEx(OSVERSIONINFO* info) override;
    BOOL Beep(DWORD frequency, DWORD duration) override;
    void PrepareBeep() override;

private:
    PcSpeakerTone m_pcSpeaker;
    SquareWaveTone m_soundCard;
};
