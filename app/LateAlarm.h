#pragma once

#include <QDateTime>
#include <QTime>
#include <optional>

// Catches an alarm minute that no clock tick saw: the computer slept through it or the wall
// clock jumped over it (a step, a time-zone change, a daylight-saving jump forward). The minute
// check of the tick stays the normal path; this only looks at the span between two ticks.
class LateAlarm {
public:
    // The most a missed alarm may be late and still go off.
    static constexpr int BoundMinutes = 30;

    enum class Catch {
        None,         // on time, not yet, or a step backwards: the minute check decides
        Fire,         // missed by at most the bound: it goes off as if on time
        Skip,         // missed by more: not sounded, still armed, logged
        DropShutdown, // a shutdown is never carried out late: disarmed, logged
    };

    // From `now` on the alarm is watched: set when it is armed or its time changes, so a minute
    // before that is never taken for a missed one.
    void watchFrom(const QDateTime& now);
    // An armed tick at `now` for the alarm minute `alarm`; `now` becomes the previous tick.
    Catch check(const QDateTime& now, QTime alarm, bool shutdown);

private:
    std::optional<QDateTime> m_previousTick;
};
