#include "app/AlarmWake.h"

#include "dialogs/Unit3.h"
#include "platform/Clock.h"
#include "platform/WakeTimer.h"

AlarmWake::AlarmWake(Clock& clock, WakeTimer& timer) : m_clock(clock), m_timer(timer) {}

bool AlarmWake::needsWaking(const AlarmAction& action)
{
    return action.speaker || action.wav || action.message || action.programPath;
}

void AlarmWake::follow(std::optional<QTime> alarm)
{
    if (!alarm) {
        if (std::exchange(m_due, std::nullopt))
            m_timer.CancelWaitableTimer();
        return;
    }
    const QDateTime now = m_clock.currentDateTime();
    QDateTime due(now.date(), QTime(alarm->hour(), alarm->minute()));
    if (due <= now)
        due = due.addDays(1);
    const qint64 moment = due.toSecsSinceEpoch();
    if (m_due == moment)
        return;
    m_due = moment;
    m_timer.SetWaitableTimer(due);
}

void AlarmWake::setRinging(bool ringing)
{
    if (std::exchange(m_ringing, ringing) != ringing)
        m_timer.SetThreadExecutionState(ringing ? ES_SYSTEM_REQUIRED | ES_CONTINUOUS
                                                : ES_CONTINUOUS);
}
