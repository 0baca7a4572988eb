#include "platform/linux/SessionSleepGuard.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QLoggingCategory>
#include <QObject>
#include <QSet>
#include <vector>

namespace {

Q_LOGGING_CATEGORY(lcPower, "zumbeta.power")

const QString kApplication = QStringLiteral("Zumbeta");
// logind gives up on an answer after 25 s itself; a request still unanswered then is reported.
constexpr int kAnswerTimeoutMs = 25000;
// GNOME's inhibit flags: suspending the session (4) and marking it idle (8).
constexpr uint kGnomeInhibitSuspendAndIdle = 4 | 8;

bool isAbsent(const QDBusError& error)
{
    return error.type() == QDBusError::ServiceUnknown ||
           error.name() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
}

} // namespace

// A session service that takes inhibit requests answered with a cookie.
struct SessionInhibitService {
    const char* service;
    const char* path;
    const char* interface;
    const char* releaseMethod;
    QVariantList (*inhibitArguments)(const QString& reason);
};

namespace {

const SessionInhibitService kSessionServices[] = {
    {"org.freedesktop.PowerManagement", "/org/freedesktop/PowerManagement/Inhibit",
     "org.freedesktop.PowerManagement.Inhibit", "UnInhibit",
     [](const QString& reason) {
         // The desktop's power settings show both: who asks, and why.
         return QVariantList{kApplication, reason};
     }},
    {"org.gnome.SessionManager", "/org/gnome/SessionManager", "org.gnome.SessionManager",
     "Uninhibit",
     [](const QString& reason) {
         // No top-level window is named: the request belongs to the program, not a window.
         return QVariantList{kApplication, 0U, reason, kGnomeInhibitSuspendAndIdle};
     }},
};

QDBusMessage sessionCall(const SessionInhibitService& service, const QString& method,
                         const QVariantList& arguments)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(QLatin1String(service.service), QLatin1String(service.path),
                                       QLatin1String(service.interface), method);
    call.setArguments(arguments);
    // A power manager that is not running is not started for this.
    call.setAutoStartService(false);
    return call;
}

} // namespace

struct SessionSleepGuard::State {
    State(const QDBusConnection& session, const QDBusConnection& system)
        : sessionBus(session), systemBus(system)
    {
    }

    QDBusConnection sessionBus;
    QDBusConnection systemBus;
    // The reason of the request held or asked for; empty when there is none.
    QString reason;
    // Counts the requests, so an answer to one already cleared or replaced is recognised.
    quint64 request = 0;
    QDBusUnixFileDescriptor logindInhibitor;
    std::vector<SessionCookie> sessionCookies;
    QSet<QString> reportedServices;
    // Parent of the watchers of pending answers, so no answer arrives after this object is gone.
    QObject pendingAnswers;
};

SessionSleepGuard::SessionSleepGuard()
    : SessionSleepGuard(QDBusConnection::sessionBus(), QDBusConnection::systemBus())
{
}

SessionSleepGuard::SessionSleepGuard(const QDBusConnection& sessionBus,
                                     const QDBusConnection& systemBus)
    : d(std::make_unique<State>(sessionBus, systemBus))
{
}

SessionSleepGuard::~SessionSleepGuard()
{
    PowerClearRequest();
}

BOOL SessionSleepGuard::PowerSetRequest(const QString& reason)
{
    if (reason.isEmpty())
        return FALSE;
    if (reason == d->reason)
        return TRUE;
    PowerClearRequest();
    d->reason = reason;
    inhibitThroughLogind(reason);
    if (d->sessionBus.isConnected())
        for (const SessionInhibitService& service : kSessionServices)
            inhibitThroughSession(service, reason);
    return TRUE;
}

BOOL SessionSleepGuard::PowerClearRequest()
{
    ++d->request;
    d->reason.clear();
    // Closing the descriptor is what ends a logind inhibitor.
    d->logindInhibitor = QDBusUnixFileDescriptor();
    for (const SessionCookie& held : d->sessionCookies)
        uninhibit(held);
    d->sessionCookies.clear();
    return TRUE;
}

void SessionSleepGuard::inhibitThroughLogind(const QString& reason)
{
    const QString logind = QStringLiteral("org.freedesktop.login1");
    if (!d->systemBus.isConnected()) {
        reportOnce(logind, QStringLiteral("the system bus is not reachable"));
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        logind, QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    call.setArguments(
        {QStringLiteral("sleep:idle"), kApplication, reason, QStringLiteral("block")});
    const quint64 request = d->request;
    whenAnswered(d->systemBus, call, [this, logind, request](const QDBusMessage& reply) {
        const QDBusPendingReply<QDBusUnixFileDescriptor> inhibitor(reply);
        if (inhibitor.isError()) {
            reportOnce(logind,
                       inhibitor.error().name() + QLatin1Char(' ') + inhibitor.error().message());
            return;
        }
        // A request cleared meanwhile lets the descriptor close here.
        if (request == d->request)
            d->logindInhibitor = inhibitor.value();
    });
}

void SessionSleepGuard::inhibitThroughSession(const SessionInhibitService& service,
                                              const QString& reason)
{
    const quint64 request = d->request;
    whenAnswered(d->sessionBus,
                 sessionCall(service, QStringLiteral("Inhibit"), service.inhibitArguments(reason)),
                 [this, &service, request](const QDBusMessage& reply) {
                     const QDBusPendingReply<uint> cookie(reply);
                     if (cookie.isError()) {
                         if (!isAbsent(cookie.error()))
                             reportOnce(QLatin1String(service.service),
                                        cookie.error().name() + QLatin1Char(' ') +
                                            cookie.error().message());
                         return;
                     }
                     const SessionCookie held{&service, cookie.value()};
                     if (request == d->request)
                         d->sessionCookies.push_back(held);
                     else
                         uninhibit(held);
                 });
}

void SessionSleepGuard::uninhibit(const SessionCookie& held)
{
    d->sessionBus.send(
        sessionCall(*held.service, QLatin1String(held.service->releaseMethod), {held.cookie}));
}

void SessionSleepGuard::whenAnswered(const QDBusConnection& bus, const QDBusMessage& call,
                                     ReplyHandler handler)
{
    auto* watcher =
        new QDBusPendingCallWatcher(bus.asyncCall(call, kAnswerTimeoutMs), &d->pendingAnswers);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [watcher, handler = std::move(handler)] {
                         handler(watcher->reply());
                         watcher->deleteLater();
                     });
}

void SessionSleepGuard::reportOnce(const QString& service, const QString& problem)
{
    if (d->reportedServices.contains(service))
        return;
    d->reportedServices.insert(service);
    qCWarning(lcPower).noquote() << "cannot keep the computer awake for the alarm through"
                                 << service << "-" << problem;
}
