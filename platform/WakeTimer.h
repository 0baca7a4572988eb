#pragma once

#include "platform/Win32.h"

#include <QDateTime>
#include <functional>

using EXECUTION_STATE = DWORD;
constexpr EXECUTION_STATE ES_SYSTEM_REQUIRED = 0x00000001;
constexpr EXECUTION_STATE ES_CONTINUOUS = 0x80000000;

// Wakes the computer from sleep for the alarm, after the Windows waitable timer that resumes the
// system (SetWaitableTimer with fResume) and SetThreadExecutionState; and tells the program when
// the computer has resumed or the wall clock was stepped (WM_POWERBROADCAST, WM_TIMECHANGE), so it
// reads the clock again at once instead of at its next tick.
class WakeTimer {
public:
    virtual ~WakeTimer() = default;
    // One timer: setting it again moves it. `due` is a moment of the wall clock. Where the system
    // does not let a user program wake the computer the call fails, logged once; the alarm then
    // only goes off if the computer is awake.
    virtual BOOL SetWaitableTimer(const QDateTime& due) = 0;
    virtual BOOL CancelWaitableTimer() = 0;
    // ES_SYSTEM_REQUIRED | ES_CONTINUOUS keeps a computer that woke unattended from falling back
    // asleep; ES_CONTINUOUS alone ends that. Returns the state before.
    virtual EXECUTION_STATE SetThreadExecutionState(EXECUTION_STATE flags) = 0;

    // Runs when the computer has resumed, the wall clock was stepped or the timer's time came.
    std::function<void()> OnTimeChange;
};
