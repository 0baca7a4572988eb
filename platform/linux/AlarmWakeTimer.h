#pragma once

#include "platform/WakeTimer.h"

#include <memory>

class QDBusConnection;

// Waking the computer on Linux: a timerfd on CLOCK_REALTIME_ALARM set to the alarm's moment,
// which needs CAP_WAKE_ALARM (systemd 254 and later grant it to local desktop sessions); without
// it, KDE Plasma's power management schedules the wake-up on the session bus. Neither: logged
// once. Resume and clock steps come from a ClockWatch. A computer woken unattended stays up
// through the sleep guard's idle inhibitor, which an armed or ringing alarm holds already, so
// the execution state is only kept.
class AlarmWakeTimer final : public WakeTimer {
public:
    // The user's session bus and the system bus.
    AlarmWakeTimer();
    AlarmWakeTimer(const QDBusConnection& sessionBus, const QDBusConnection& systemBus);
    ~AlarmWakeTimer() override;
    AlarmWakeTimer(const AlarmWakeTimer&) = delete;
    AlarmWakeTimer& operator=(const AlarmWakeTimer&) = delete;

    BOOL SetWaitableTimer(const QDateTime& due) override;
    BOOL CancelWaitableTimer() override;
    EXECUTION_STATE SetThreadExecutionState(EXECUTION_STATE flags) override;

private:
    bool setAlarmTimer(qint64 secondsSinceEpoch);
    bool scheduleThroughPlasma(qint64 secondsSinceEpoch);
    void clearPlasmaWakeup();
    void timeChanged();
    void reportOnce(const QString& problem);

    // The buses, descriptors and what is held on them, kept out of this header so its users
    // need no D-Bus.
    struct State;
    std::unique_ptr<State> d;
};
