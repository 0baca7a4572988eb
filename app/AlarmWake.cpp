/*
 * Turns an alarm time into the next local moment its minute begins and passes it to the wake
 * timer. The last moment and the ringing state are remembered, so the timer is called only on a
 * change.
 */
#include "app/AlarmWake.h"

#include "dialogs/Unit3.h"
#include "platform/Clock.h"
#include "platform/WakeTimer.h"

namespace {

QDateTime startOfMinute(QDate day, QTime minute)
{
    QDateTime start(day, minute);
    // A minute the clocks skip (a jump forward) is met by the first one after the jump.
    for (int later = 1; !start.isValid() && later < 24 * 60; ++later)
        start = QDateTime(day, minute.addSecs(later * 60));
    return start;
}

} // namespace

AlarmWake::AlarmWake(Clock& clock, WakeTimer& timer) : m_clock(clock), m_timer(timer) {}

bool AlarmWake::needsWaking(const AlarmAction& action)
{
    return action.speaker || action.wav || action.message || action.programPath;
}

void AlarmWake::follow(std::optional<QTime> alarm)
{
    if (!alarm) {
        // Forgetting the moment lets a later call set the same one again.
        if (std::exchange(m_due, std::nullopt))
            m_timer.CancelWaitableTimer();
        return;
    }
    const QDateTime now = m_clock.currentDateTime();
    const QTime minute(alarm->hour(), alarm->minute());
    QDateTime due = startOfMinute(now.date(), minute);
    // At 7:00:00 an alarm for 7:00 already goes to tomorrow; at 6:59:59 it stays today.
    if (due <= now)
        due = startOfMinute(now.date().addDays(1), minute);
    const qint64 moment = due.toSecsSinceEpoch();
    if (m_due == moment)
        return;
    m_due = moment;
    m_timer.SetWaitableTimer(due);
}

void AlarmWake::setRinging(bool ringing)
{
    // ES_CONTINUOUS alone withdraws the earlier request.
    if (std::exchange(m_ringing, ringing) != ringing)
        m_timer.SetThreadExecutionState(ringing ? ES_SYSTEM_REQUIRED | ES_CONTINUOUS
                                                : ES_CONTINUOUS);
}
