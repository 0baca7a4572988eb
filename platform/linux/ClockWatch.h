#pragma once

#include <QObject>
#include <functional>

class QDBusConnection;
class QSocketNotifier;

// Tells when the wall clock may have moved under the program: logind's PrepareForSleep(false)
// says the computer has resumed, and a timerfd on CLOCK_REALTIME armed with
// TFD_TIMER_CANCEL_ON_SET is cancelled by every step of the clock (NTP, the user, a new date).
// A watch the system refuses is logged once; the clock's own ticks then catch up later.
class ClockWatch final : public QObject {
    Q_OBJECT
public:
    ClockWatch(const QDBusConnection& systemBus, std::function<void()> changed);
    ~ClockWatch() override;
    ClockWatch(const ClockWatch&) = delete;
    ClockWatch& operator=(const ClockWatch&) = delete;

private slots:
    void prepareForSleep(bool start);

private:
    bool armStepTimer();
    void stepTimerReady();

    std::function<void()> m_changed;
    int m_stepTimer = -1;
    QSocketNotifier* m_stepNotifier = nullptr;
};
