#include "app/LateAlarm.h"

#include <QLoggingCategory>
#include <QTimeZone>
#include <utility>

namespace {

Q_LOGGING_CATEGORY(lcPower, "zumbeta.power")

// The wall clock as read, without its zone: a daylight-saving jump over the alarm minute is a
// jump over it, as a person reading the clock sees it.
QDateTime asRead(const QDateTime& local)
{
    return QDateTime(local.date(), local.time(), QTimeZone::utc());
}

void reportMissed(const char* what, QTime alarm, qint64 minutes, const char* outcome)
{
    qCWarning(lcPower).noquote() << what << alarm.toString(QStringLiteral("H:mm"))
                                 << "was missed by" << minutes
                                 << "minutes (the computer was asleep or its clock jumped);"
                                 << outcome;
}

} // namespace

void LateAlarm::watchFrom(const QDateTime& now)
{
    m_previousTick = asRead(now);
}

LateAlarm::Catch LateAlarm::check(const QDateTime& now, QTime alarm, bool shutdown)
{
    const QDateTime current = asRead(now);
    const std::optional<QDateTime> previous = std::exchange(m_previousTick, current);
    // The latest start of the alarm minute that is not after now.
    QDateTime minuteStart(current.date(), QTime(alarm.hour(), alarm.minute()), QTimeZone::utc());
    if (minuteStart > current)
        minuteStart = minuteStart.addDays(-1);
    // Inside the minute is the normal path; a tick before it, or none yet, saw nothing missed.
    if (!previous || *previous >= minuteStart || minuteStart.secsTo(current) < 60)
        return Catch::None;

    const qint64 late = minuteStart.secsTo(current) / 60;
    if (shutdown) {
        reportMissed("the shutdown of", alarm, late, "it is not carried out late");
        return Catch::DropShutdown;
    }
    if (late > BoundMinutes) {
        reportMissed("the alarm of", alarm, late, "it is not sounded late");
        return Catch::Skip;
    }
    return Catch::Fire;
}
