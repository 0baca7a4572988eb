/*
 * Wakes the computer at a given moment in one of two ways and passes news of the time on to
 * OnTimeChange. SetWaitableTimer() arms a kernel timer first and turns to Plasma on the session
 * bus only when that is refused; CancelWaitableTimer() undoes both. The timer's descriptor,
 * Plasma's callback and the ClockWatch all end in timeChanged(). Plasma answers some time after it
 * is asked, so a request number decides whether the cookie it returns is still wanted. The
 * notifier and the pending answers need a running event loop.
 */
#include "platform/linux/AlarmWakeTimer.h"

#include "platform/linux/ClockWatch.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVirtualObject>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <sys/timerfd.h>
#include <unistd.h>

namespace {

Q_LOGGING_CATEGORY(lcPower, "zumbeta.power")

const QString kPlasmaService = QStringLiteral("org.kde.Solid.PowerManagement");
const QString kPlasmaPath = QStringLiteral("/org/kde/Solid/PowerManagement");
const QString kCallbackInterface = QStringLiteral("org.kde.PowerManagement");
const QString kCallbackPath = QStringLiteral("/Zumbeta/WakeUp");
constexpr int kAnswerTimeoutMs = 25000;
constexpr int kExitAnswerTimeoutMs = 1000;

QDBusMessage plasmaCall(const QString& method, const QVariantList& arguments)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(kPlasmaService, kPlasmaPath, kPlasmaService, method);
    call.setArguments(arguments);
    // If no Plasma is running, the call comes back as an error instead of making the bus start the
    // service.
    call.setAutoStartService(false);
    return call;
}

QDBusMessage clearWakeupCall(uint cookie)
{
    // The cookie arrives unsigned but goes back as a signed int, because the C++ type in the list
    // decides the D-Bus type that is sent.
    return plasmaCall(QStringLiteral("clearWakeup"), {static_cast<int>(cookie)});
}

void clearWakeup(const QDBusConnection& bus, uint cookie)
{
    bus.send(clearWakeupCall(cookie));
}

// The object Plasma calls back when the wake-up it scheduled has come.
class PlasmaCallback final : public QDBusVirtualObject {
public:
    explicit PlasmaCallback(std::function<void()> woken) : m_woken(std::move(woken)) {}

    QString introspect(const QString& /*path*/) const override
    {
        // This only describes the method to callers that ask. handleMessage() does the dispatching
        // by itself, so a change to the method has to be made in both.
        return QStringLiteral("<interface name=\"org.kde.PowerManagement\">"
                              "<method name=\"wakeupCallback\">"
                              "<arg name=\"cookie\" type=\"i\" direction=\"in\"/>"
                              "</method></interface>");
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        // Returning false leaves the message unhandled, and Qt then answers the caller with an
        // error.
        if (message.interface() != kCallbackInterface ||
            message.member() != QLatin1String("wakeupCallback"))
            return false;
        // Answered before the handler runs, so Plasma need not wait for what the program does on
        // waking.
        connection.send(message.createReply());
        m_woken();
        return true;
    }

private:
    std::function<void()> m_woken;
};

} // namespace

struct AlarmWakeTimer::State {
    // Members are initialised in the order they are declared: watch is given `changed` before
    // callback moves from it. With callback declared first, watch would get a moved-from function.
    State(const QDBusConnection& session, const QDBusConnection& system,
          std::function<void()> changed)
        : sessionBus(session), watch(system, changed), callback(std::move(changed))
    {
    }

    QDBusConnection sessionBus;
    ClockWatch watch;
    // Stays -1 until the first alarm is set, and for good once creating the timer was refused.
    int alarmTimer = -1;
    // Why the alarm timer cannot be used, once it was refused.
    QString alarmRefusal;
    std::unique_ptr<QSocketNotifier> alarmNotifier;
    PlasmaCallback callback;
    bool callbackRegistered = false;
    // Counts Plasma's requests, so an answer to one already cancelled or moved is recognised.
    quint64 plasmaRequest = 0;
    std::optional<uint> plasmaCookie;
    bool reported = false;
    EXECUTION_STATE executionState = ES_CONTINUOUS;
    // Parent of the watchers of pending answers, so no answer arrives after this object is gone.
    QObject pendingAnswers;
};

AlarmWakeTimer::AlarmWakeTimer()
    : AlarmWakeTimer(QDBusConnection::sessionBus(), QDBusConnection::systemBus())
{
}

// The lambda keeps `this`, which stays valid because the class cannot be copied. OnTimeChange is
// looked up only when it runs, so the handler may be assigned after construction.
AlarmWakeTimer::AlarmWakeTimer(const QDBusConnection& sessionBus, const QDBusConnection& systemBus)
    : d(std::make_unique<State>(sessionBus, systemBus, [this] { timeChanged(); }))
{
}

AlarmWakeTimer::~AlarmWakeTimer()
{
    // A wake-up left with Plasma would wake the computer for a program no longer running. The
    // program is ending, so its clearing is waited for (briefly) rather than queued.
    if (const std::optional<uint> cookie = std::exchange(d->plasmaCookie, std::nullopt))
        d->sessionBus.call(clearWakeupCall(*cookie), QDBus::Block, kExitAnswerTimeoutMs);
    // The cookie was taken out above, so this disarms the timer without sending Plasma a second
    // clearing.
    CancelWaitableTimer();
    if (d->callbackRegistered)
        d->sessionBus.unregisterObject(kCallbackPath);
    // The notifier must go before its descriptor is closed, or it would watch a number that is
    // closed or already reused.
    d->alarmNotifier.reset();
    if (d->alarmTimer >= 0)
        close(d->alarmTimer);
}

BOOL AlarmWakeTimer::SetWaitableTimer(const QDateTime& due)
{
    // Fractions are dropped: a moment 1000.7 s after the epoch is armed as 1000.
    const qint64 moment = due.toSecsSinceEpoch();
    if (setAlarmTimer(moment))
        return TRUE;
    return scheduleThroughPlasma(moment) ? TRUE : FALSE;
}

BOOL AlarmWakeTimer::CancelWaitableTimer()
{
    if (d->alarmTimer >= 0) {
        // A zero time disarms; relative, so no preload that shifts the clock moves it.
        const itimerspec disarmed{};
        timerfd_settime(d->alarmTimer, 0, &disarmed, nullptr);
    }
    clearPlasmaWakeup();
    return TRUE;
}

EXECUTION_STATE AlarmWakeTimer::SetThreadExecutionState(EXECUTION_STATE flags)
{
    // Nothing acts on the flags here. The first call with ES_SYSTEM_REQUIRED | ES_CONTINUOUS
    // (0x80000001) returns the initial 0x80000000.
    return std::exchange(d->executionState, flags);
}

bool AlarmWakeTimer::setAlarmTimer(qint64 secondsSinceEpoch)
{
    // A refused creation is remembered and not tried again, so later alarms go straight to Plasma.
    // A timer that was created but could not be armed is tried again each time.
    if (d->alarmTimer < 0 && d->alarmRefusal.isEmpty()) {
        d->alarmTimer = timerfd_create(CLOCK_REALTIME_ALARM, TFD_NONBLOCK | TFD_CLOEXEC);
        if (d->alarmTimer < 0) {
            d->alarmRefusal = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        d->alarmNotifier = std::make_unique<QSocketNotifier>(d->alarmTimer, QSocketNotifier::Read);
        QObject::connect(d->alarmNotifier.get(), &QSocketNotifier::activated,
                         d->alarmNotifier.get(), [this] {
                             std::uint64_t expirations = 0;
                             // Reading resets the expiry count; left unread, the descriptor would
                             // stay readable and the notifier would fire without end. If the timer
                             // was re-armed meanwhile, the non-blocking read fails and nothing is
                             // reported.
                             if (read(d->alarmTimer, &expirations, sizeof expirations) > 0)
                                 timeChanged();
                         });
    }
    if (d->alarmTimer < 0)
        return false;
    itimerspec due{};
    // The interval stays zero, so the timer fires once. Arming replaces the earlier time, and a
    // moment already past fires at once.
    due.it_value.tv_sec = static_cast<time_t>(secondsSinceEpoch);
    if (timerfd_settime(d->alarmTimer, TFD_TIMER_ABSTIME, &due, nullptr) == 0)
        return true;
    d->alarmRefusal = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

bool AlarmWakeTimer::scheduleThroughPlasma(qint64 secondsSinceEpoch)
{
    clearPlasmaWakeup();
    if (!d->sessionBus.isConnected()) {
        reportOnce(QStringLiteral("the session bus is not reachable"));
        return false;
    }
    if (!d->callbackRegistered)
        d->callbackRegistered = d->sessionBus.registerVirtualObject(kCallbackPath, &d->callback);
    const quint64 request = d->plasmaRequest;
    // The wrapped types matter: a plain string would travel as a D-Bus string, not as an object
    // path.
    const QDBusMessage call = plasmaCall(
        QStringLiteral("scheduleWakeup"),
        {d->sessionBus.baseService(), QVariant::fromValue(QDBusObjectPath(kCallbackPath)),
         QVariant::fromValue(static_cast<qulonglong>(secondsSinceEpoch))});
    auto* watcher = new QDBusPendingCallWatcher(d->sessionBus.asyncCall(call, kAnswerTimeoutMs),
                                                &d->pendingAnswers);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [this, watcher, request] {
                         // Deleted later, not here, because this lambda is running from the
                         // watcher's own signal.
                         watcher->deleteLater();
                         const QDBusPendingReply<uint> cookie(*watcher);
                         if (cookie.isError()) {
                             reportOnce(QStringLiteral("%1 - %2 %3")
                                            .arg(kPlasmaService, cookie.error().name(),
                                                 cookie.error().message()));
                             return;
                         }
                         // Set twice quickly, the requests are numbered 1 and 2. The answer to 1
                         // finds the counter at 2, so its wake-up is cleared at once; the answer
                         // to 2 matches and its cookie is kept.
                         if (request == d->plasmaRequest)
                             d->plasmaCookie = cookie.value();
                         else
                             clearWakeup(d->sessionBus, cookie.value());
                     });
    // The request is only on its way: a refusal by Plasma comes later and shows in the log, not in
    // this result.
    return true;
}

void AlarmWakeTimer::clearPlasmaWakeup()
{
    ++d->plasmaRequest;
    if (const std::optional<uint> cookie = std::exchange(d->plasmaCookie, std::nullopt))
        clearWakeup(d->sessionBus, *cookie);
}

void AlarmWakeTimer::timeChanged()
{
    // Calling an empty std::function would throw.
    if (OnTimeChange)
        OnTimeChange();
}

void AlarmWakeTimer::reportOnce(const QString& problem)
{
    if (std::exchange(d->reported, true))
        return;
    qCWarning(lcPower).noquote()
        << QStringLiteral("cannot wake the computer for the alarm: a CLOCK_REALTIME_ALARM timer "
                          "was refused (%1; it needs CAP_WAKE_ALARM) and %2; the alarm goes off "
                          "only if the computer is awake")
               .arg(d->alarmRefusal, problem);
}
