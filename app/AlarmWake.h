#pragma once

#include <QTime>
#include <optional>

class Clock;
class WakeTimer;
struct AlarmAction;

// Wakes a sleeping computer for an armed alarm that a person must hear or see, and keeps a
// computer that woke unattended from falling back asleep while the alarm rings in a loop.
class AlarmWake {
public:
    AlarmWake(Clock& clock, WakeTimer& timer);

    // Whether the alarm's action is one a person must hear or see; a shutdown alone is not.
    static bool needsWaking(const AlarmAction& action);
    // The wake timer goes to the next start of the minute `alarm`, or is cancelled for none.
    // Called whenever the alarm, its time or the wall clock may have changed; an unchanged
    // moment sets nothing again.
    void follow(std::optional<QTime> alarm);
    void setRinging(bool ringing);

private:
    Clock& m_clock;
    WakeTimer& m_timer;
    // The moment the timer is set to, in seconds since the epoch: a time-zone change moves it.
    std::optional<qint64> m_due;
    bool m_ringing = false;
};
