#include "platform/linux/SessionPower.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcPower, "zumbeta.power")

namespace {

constexpr HANDLE kProcessToken = 1;
// The identifier Windows gives the shutdown privilege, kept so the values stay recognisable.
constexpr DWORD kShutdownPrivilegeId = 19;
// How long the bus daemon and logind's session lookup may take to answer, never by blocking.
constexpr int kQueryTimeoutMs = 2000;

const QString kLogindService = QStringLiteral("org.freedesktop.login1");
const QString kLogindPath = QStringLiteral("/org/freedesktop/login1");
const QString kLogindManager = QStringLiteral("org.freedesktop.login1.Manager");

struct SessionManager {
    const char* service;
    const char* path;
    const char* interface;
    const char* method;
    QVariantList arguments;
};

// Asked in this order; each lets the applications of the session save their work.
const SessionManager kSessionManagers[] = {
    {"org.gnome.SessionManager",
     "/org/gnome/SessionManager",
     "org.gnome.SessionManager",
     "Shutdown",
     {}},
    {"org.kde.Shutdown", "/Shutdown", "org.kde.Shutdown", "logoutAndShutdown", {}},
    {"org.xfce.SessionManager",
     "/org/xfce/SessionManager",
     "org.xfce.Session.Manager",
     "Shutdown",
     {true}}, // allow_save
};

QDBusMessage logindCall(const QString& path, const QString& interface, const QString& method,
                        const QVariantList& arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kLogindService, path, interface, method);
    call.setArguments(arguments);
    // logind may ask polkit to let the user confirm.
    call.setInteractiveAuthorizationAllowed(true);
    return call;
}

// A service that took the request too long to answer may still carry it out.
bool mayStillBeCarriedOut(const QDBusMessage& reply)
{
    const QString error = reply.errorName();
    return error == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
           error == QLatin1String("org.freedesktop.DBus.Error.Timeout");
}

} // namespace

// The buses and the requests on their way. Each step of a request is a call whose answer is
// awaited without blocking; it counts as pending until answered, so the program can let the last
// request out before it ends.
struct SessionPower::Buses {
    using ReplyHandler = std::function<void(const QDBusMessage& reply)>;

    Buses(const QDBusConnection& session, const QDBusConnection& system)
        : sessionBus(session), systemBus(system)
    {
    }

    // Sends `call`; `handler` gets its answer (or the error standing for one).
    BOOL send(const QDBusConnection& bus, const QDBusMessage& call, int timeoutMs,
              ReplyHandler handler)
    {
        if (!bus.isConnected()) {
            qCWarning(lcPower) << "No bus to send" << call.member() << "to" << call.service();
            return FALSE;
        }
        ++pending;
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, timeoutMs), &watchers);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                         [this, watcher, handler = std::move(handler)] {
                             handler(watcher->reply());
                             watcher->deleteLater();
                             if (--pending == 0 && idle)
                                 idle->quit();
                         });
        return TRUE;
    }

    // A request that is the last step: its answer is only looked at for a failure to log.
    BOOL request(const QDBusConnection& bus, const QDBusMessage& call)
    {
        return send(bus, call, -1, [](const QDBusMessage& reply) { logFailure(reply); });
    }

    static void logFailure(const QDBusMessage& reply)
    {
        if (reply.type() == QDBusMessage::ErrorMessage)
            qCWarning(lcPower) << "Power request failed:" << reply.errorName()
                               << reply.errorMessage();
    }

    QDBusConnection sessionBus;
    QDBusConnection systemBus;
    int pending = 0;
    // The loop waiting for the pending requests, while one does.
    QPointer<QEventLoop> idle;
    // Parent of the watchers, so no answer arrives after this object is gone.
    QObject watchers;
};

SessionPower::SessionPower()
    : SessionPower(QDBusConnection::sessionBus(), QDBusConnection::systemBus())
{
}

SessionPower::SessionPower(const QDBusConnection& sessionBus, const QDBusConnection& systemBus)
    : m_buses(std::make_unique<Buses>(sessionBus, systemBus))
{
}

SessionPower::~SessionPower() = default;

BOOL SessionPower::OpenProcessToken(DWORD desiredAccess, HANDLE* token)
{
    if (!token || (desiredAccess & ~(TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY)) != 0)
        return FALSE;
    *token = kProcessToken;
    return TRUE;
}

BOOL SessionPower::LookupPrivilegeValue(const char* systemName, const char* name, LUID* luid)
{
    // Only the local system and the one privilege the program asks for are known.
    if ((systemName && *systemName) || !name || !luid || std::strcmp(name, SE_SHUTDOWN_NAME) != 0)
        return FALSE;
    *luid = {kShutdownPrivilegeId, 0};
    return TRUE;
}

BOOL SessionPower::AdjustTokenPrivileges(HANDLE token, BOOL disableAllPrivileges,
                                         const TOKEN_PRIVILEGES& newState)
{
    if (token != kProcessToken || disableAllPrivileges || newState.PrivilegeCount != 1)
        return FALSE;
    const LUID_AND_ATTRIBUTES& privilege = newState.Privileges[0];
    return privilege.Luid.LowPart == kShutdownPrivilegeId && privilege.Luid.HighPart == 0 ? TRUE
                                                                                          : FALSE;
}

BOOL SessionPower::ExitWindowsEx(UINT flags, DWORD /*reason*/)
{
    if (flags & EWX_REBOOT) // the program never asks for a restart
        return FALSE;
    if ((flags & (EWX_SHUTDOWN | EWX_POWEROFF)) == 0)
        return logOff();
    if (flags & EWX_FORCE)
        return powerOff();
    return shutDownThroughSessionManager();
}

bool SessionPower::hasPendingRequests() const
{
    return m_buses->pending > 0;
}

bool SessionPower::waitForPendingRequests(int timeoutMs)
{
    if (!hasPendingRequests())
        return true;
    QEventLoop idle;
    m_buses->idle = &idle;
    QTimer::singleShot(timeoutMs, &idle, &QEventLoop::quit);
    idle.exec();
    if (hasPendingRequests())
        qCWarning(lcPower) << "A power request got no answer within" << timeoutMs << "ms";
    return !hasPendingRequests();
}

BOOL SessionPower::shutDownThroughSessionManager()
{
    if (!m_buses->sessionBus.isConnected())
        return powerOff();
    // One look at the names owned right now picks the session manager; none means logind.
    const QDBusMessage listNames = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListNames"));
    return m_buses->send(
        m_buses->sessionBus, listNames, kQueryTimeoutMs, [this](const QDBusMessage& reply) {
            Buses::logFailure(reply);
            const QStringList owned =
                reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
                    ? reply.arguments().constFirst().toStringList()
                    : QStringList();
            const auto manager =
                std::find_if(std::begin(kSessionManagers), std::end(kSessionManagers),
                             [&owned](const SessionManager& candidate) {
                                 return owned.contains(QLatin1String(candidate.service));
                             });
            if (manager == std::end(kSessionManagers)) {
                powerOff();
                return;
            }
            QDBusMessage call = QDBusMessage::createMethodCall(
                QLatin1String(manager->service), QLatin1String(manager->path),
                QLatin1String(manager->interface), QLatin1String(manager->method));
            call.setArguments(manager->arguments);
            m_buses->send(m_buses->sessionBus, call, -1, [this](const QDBusMessage& answer) {
                Buses::logFailure(answer);
                // A manager that refused or is not really there leaves the shutdown to logind.
                if (answer.type() == QDBusMessage::ErrorMessage && !mayStillBeCarriedOut(answer))
                    powerOff();
            });
        });
}

BOOL SessionPower::powerOff()
{
    return m_buses->request(
        m_buses->systemBus,
        logindCall(kLogindPath, kLogindManager, QStringLiteral("PowerOff"), {true})); // interactive
}

// Log-off ends the user's own session through logind, as forcibly as the Windows request: the
// session manager's Logout would let applications refuse.
BOOL SessionPower::logOff()
{
    const QDBusConnection& systemBus = m_buses->systemBus;
    const QString sessionId = qEnvironmentVariable("XDG_SESSION_ID");
    if (!sessionId.isEmpty())
        return m_buses->request(systemBus,
                                logindCall(kLogindPath, kLogindManager,
                                           QStringLiteral("TerminateSession"), {sessionId}));
    // Started outside a session's environment: logind knows our session by our process.
    const QDBusMessage lookup =
        logindCall(kLogindPath, kLogindManager, QStringLiteral("GetSessionByPID"),
                   {static_cast<uint>(getpid())});
    return m_buses->send(systemBus, lookup, kQueryTimeoutMs, [this](const QDBusMessage& reply) {
        const QDBusPendingReply<QDBusObjectPath> session(reply);
        if (session.isError() || session.value().path().isEmpty()) {
            Buses::logFailure(reply);
            return;
        }
        m_buses->request(m_buses->systemBus,
                         logindCall(session.value().path(),
                                    QStringLiteral("org.freedesktop.login1.Session"),
                                    QStringLiteral("Terminate"), {}));
    });
}
