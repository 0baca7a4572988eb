#pragma once

#include <QBasicTimer>
#include <QObject>
#include <exception>
#include <functional>

class Clock;
class QTime;

// A window-message timer: enabling a running timer keeps its phase, enabling a stopped one starts
// a fresh interval, and changing the interval of a running timer restarts it. An exception thrown
// by the handler goes to the error report instead of unwinding into the event loop.
//
// Under a nested event loop (a message box, a modal dialog, a popup menu, the beeper's waits) a
// running timer goes on firing at its interval, also while one of its own ticks is still waiting
// in that loop: its handler may run inside itself, so a handler that must not guards itself.
// Disabling the timer inside its handler stops it; a timer disabled by its first tick fires once.
//
// A timer that follows the wall clock takes its phase from it instead (forms/ClockPhase.h): a
// start, and each tick, aims at the clock's next boundary, so that neither the timer's drift nor
// its slack moves the ticks off the minute.
class TTimer : public QObject {
    Q_OBJECT
public:
    using ErrorReport = std::function<void(const std::exception&)>;

    explicit TTimer(QObject* owner, int interval = 1000, bool enabled = true);

    int Interval() const { return m_interval; }
    void setInterval(int milliseconds);
    bool Enabled() const { return m_enabled; }
    void setEnabled(bool enabled);

    // Runs the handler once, as an expiry does, errors going to the report.
    void Tick();

    // From now on the ticks fall on the boundaries of `clock`, which outlives the timer, on a
    // precise timer: a coarse one may fire 5 % of the interval off its time.
    void followWallClock(const Clock& clock);
    // The wall clock was stepped or the computer resumed: a running timer that follows it aims at
    // the next boundary again. Any other timer keeps its phase.
    void rephase();

    std::function<void()> OnTimer;
    ErrorReport OnError;

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void restart();
    void startTowardsBoundary(const QTime& now);

    QBasicTimer m_timer;
    int m_interval;
    bool m_enabled;
    const Clock* m_clock = nullptr;
    // The last expiry came early and only waited for its boundary.
    bool m_waitedForBoundary = false;
};
