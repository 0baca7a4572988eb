#pragma once

#include "platform/Kernel.h"

// The kernel's own tick counter, sleep, version query and speaker tone.
class WindowsKernel final : public Kernel {
public:
    DWORD GetTickCount() override;
    void Sleep(DWORD milliseconds) override;
    BOOL GetVersionEx(OSVERSIONINFO* info) override;
    BOOL Beep(DWORD frequency, DWORD duration) override;
    void PrepareBeep() override {}
};
