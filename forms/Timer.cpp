#include "forms/Timer.h"

#include "forms/ClockPhase.h"
#include "platform/Clock.h"

#include <QTimerEvent>

TTimer::TTimer(QObject* owner, int interval, bool enabled)
    : QObject(owner), m_interval(interval), m_enabled(enabled)
{
    restart();
}

void TTimer::setInterval(int milliseconds)
{
    if (milliseconds == m_interval)
        return;
    m_interval = milliseconds;
    restart();
}

void TTimer::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    restart();
}

void TTimer::followWallClock(const Clock& clock)
{
    m_clock = &clock;
    restart();
}

void TTimer::rephase()
{
    if (m_clock)
        restart();
}

void TTimer::restart()
{
    m_timer.stop();
    m_waitedForBoundary = false;
    if (!m_enabled || m_interval <= 0)
        return;
    if (m_clock)
        startTowardsBoundary(m_clock->currentTime());
    else
        m_timer.start(m_interval, this);
}

void TTimer::startTowardsBoundary(const QTime& now)
{
    m_timer.start(ClockPhase::msToNextTick(now, m_interval), Qt::PreciseTimer, this);
}

void TTimer::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timer.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    // Qt delivers no timer again while its previous delivery runs; a fresh registration, for the
    // next interval or boundary, fires in the nested loops the handler may open.
    if (!m_clock) {
        m_timer.start(m_interval, this);
        Tick();
        return;
    }
    const QTime now = m_clock->currentTime();
    // An early tick waits for its boundary once: a clock that does not move on must not hold
    // the ticks back for good.
    const bool early = !m_waitedForBoundary && ClockPhase::isEarly(now, m_interval);
    m_waitedForBoundary = early;
    startTowardsBoundary(now);
    if (!early)
        Tick();
}

void TTimer::Tick()
{
    if (!OnTimer)
        return;
    try {
        OnTimer();
    } catch (const std::exception& error) {
        if (OnError)
            OnError(error);
    }
}
