#pragma once

#include <QAbstractEventDispatcher>
#include <QEvent>
#include <QObject>
#include <functional>
#include <optional>
#include <utility>

// What a timer object was last started for, as its event dispatcher holds it; none when stopped.
inline std::optional<QAbstractEventDispatcher::TimerInfo> timerRegistration(QObject& timer)
{
    const QList<QAbstractEventDispatcher::TimerInfo> timers =
        QAbstractEventDispatcher::instance()->registeredTimers(&timer);
    if (timers.isEmpty())
        return std::nullopt;
    return timers.constFirst();
}

// Runs `before` as each expiry reaches a timer object, ahead of the timer's own handling: there a
// test sets what the clock reads at that expiry.
class ExpiryWatch : public QObject {
public:
    ExpiryWatch(QObject& timer, std::function<void()> before) : m_before(std::move(before))
    {
        timer.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override
    {
        if (event->type() == QEvent::Timer)
            m_before();
        return false;
    }

private:
    std::function<void()> m_before;
};
