#include "forms/Timer.h"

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

void TTimer::restart()
{
    m_timer.stop();
    if (m_enabled && m_interval > 0)
        m_timer.start(m_interval, this);
}

void TTimer::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timer.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    // Qt delivers no timer again while its previous delivery runs; a fresh registration, one
    // interval from now, fires in the nested loops the handler may open.
    m_timer.start(m_interval, this);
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
