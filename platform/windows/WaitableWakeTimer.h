#pragma once

#include "platform/WakeTimer.h"

#include <cstdint>
#include <memory>

class QWinEventNotifier;

// Waking the computer on Windows: a waitable timer set with resume, and the execution state of
// the program's thread. Resume (WM_POWERBROADCAST) and clock changes (WM_TIMECHANGE) reach a
// hidden top-level window of its own, as the system broadcasts them to such windows.
class WaitableWakeTimer final : public WakeTimer {
public:
    WaitableWakeTimer();
    ~WaitableWakeTimer() override;
    WaitableWakeTimer(const WaitableWakeTimer&) = delete;
    WaitableWakeTimer& operator=(const WaitableWakeTimer&) = delete;

    BOOL SetWaitableTimer(const QDateTime& due) override;
    BOOL CancelWaitableTimer() override;
    EXECUTION_STATE SetThreadExecutionState(EXECUTION_STATE flags) override;

    // A message of the hidden window.
    void systemMessage(unsigned message, std::uintptr_t wParam);

private:
    void timeChanged();
    void reportOnce(const char* problem);

    std::uintptr_t m_timer = 0;
    void* m_window = nullptr;
    std::unique_ptr<QWinEventNotifier> m_expiry;
    bool m_reported = false;
};
