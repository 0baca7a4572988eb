#include "platform/linux/ClockWatch.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <sys/timerfd.h>
#include <unistd.h>

namespace {

Q_LOGGING_CATEGORY(lcPower, "zumbeta.power")

} // namespace

ClockWatch::ClockWatch(const QDBusConnection& systemBus, std::function<void()> changed)
    : m_changed(std::move(changed))
{
    QDBusConnection bus(systemBus);
    if (!bus.connect(QStringLiteral("org.freedesktop.login1"),
                     QStringLiteral("/org/freedesktop/login1"),
                     QStringLiteral("org.freedesktop.login1.Manager"),
                     QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool))))
        qCWarning(lcPower).noquote()
            << "cannot hear of a resume from sleep through logind -" << bus.lastError().message();

    m_stepTimer = timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_stepTimer < 0 || !armStepTimer()) {
        qCWarning(lcPower).noquote()
            << "cannot hear of steps of the wall clock -" << std::strerror(errno);
        return;
    }
    m_stepNotifier = new QSocketNotifier(m_stepTimer, QSocketNotifier::Read, this);
    connect(m_stepNotifier, &QSocketNotifier::activated, this, [this] { stepTimerReady(); });
}

ClockWatch::~ClockWatch()
{
    delete m_stepNotifier;
    if (m_stepTimer >= 0)
        close(m_stepTimer);
}

void ClockWatch::prepareForSleep(bool start)
{
    if (!start)
        m_changed();
}

// A timer that never expires by itself: only its cancellation by a step of the clock wakes it.
// Its moment (the year 2514) stays short of time_t's end, which a preload that shifts the clock
// (libfaketime) would overflow.
bool ClockWatch::armStepTimer()
{
    itimerspec never{};
    never.it_value.tv_sec = time_t{1} << 34;
    return timerfd_settime(m_stepTimer, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &never,
                           nullptr) == 0;
}

void ClockWatch::stepTimerReady()
{
    std::uint64_t expirations = 0;
    // A step makes the read fail with ECANCELED; the timer has to be armed again after it.
    if (read(m_stepTimer, &expirations, sizeof expirations) < 0 && errno == ECANCELED) {
        armStepTimer();
        m_changed();
    }
}
