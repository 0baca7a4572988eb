#include "platform/linux/SessionPower.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <cstring>
#include <unistd.h>

namespace {

constexpr HANDLE kProcessToken = 1;
// The identifier Windows gives the shutdown privilege, kept so the values stay recognisable.
constexpr DWORD kShutdownPrivilegeId = 19;
// Only the bus daemon and logind's session lookup are waited for, and never by blocking.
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

// Sends without waiting for the answer, which would tell nothing the program acts on.
BOOL sendAndForget(const QDBusConnection& bus, const QDBusMessage& call)
{
    return bus.isConnected() && bus.send(call) ? TRUE : FALSE;
}

} // namespace

SessionPower::SessionPower()
    : SessionPower(QDBusConnection::sessionBus(), QDBusConnection::systemBus())
{
}

SessionPower::SessionPower(const QDBusConnection& sessionBus, const QDBusConnection& systemBus)
    : m_sessionBus(sessionBus), m_systemBus(systemBus)
{
}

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

BOOL SessionPower::shutDownThroughSessionManager()
{
    if (!m_sessionBus.isConnected())
        return powerOff();
    // One look at the names owned right now picks the session manager; none means logind.
    const QDBusMessage listNames = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListNames"));
    whenAnswered(m_sessionBus, listNames, [this](const QDBusMessage& reply) {
        const QStringList owned =
            reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
                ? reply.arguments().constFirst().toStringList()
                : QStringList();
        for (const SessionManager& manager : kSessionManagers) {
            if (owned.contains(QLatin1String(manager.service))) {
                QDBusMessage call = QDBusMessage::createMethodCall(
                    QLatin1String(manager.service), QLatin1String(manager.path),
                    QLatin1String(manager.interface), QLatin1String(manager.method));
                call.setArguments(manager.arguments);
                sendAndForget(m_sessionBus, call);
                return;
            }
        }
        powerOff();
    });
    return TRUE;
}

BOOL SessionPower::powerOff()
{
    return sendAndForget(
        m_systemBus,
        logindCall(kLogindPath, kLogindManager, QStringLiteral("PowerOff"), {true})); // interactive
}

// Log-off ends the user's own session through logind, as forcibly as the Windows request: the
// session manager's Logout would let applications refuse.
BOOL SessionPower::logOff()
{
    if (!m_systemBus.isConnected())
        return FALSE;
    const QString sessionId = qEnvironmentVariable("XDG_SESSION_ID");
    if (!sessionId.isEmpty())
        return sendAndForget(m_systemBus,
                             logindCall(kLogindPath, kLogindManager,
                                        QStringLiteral("TerminateSession"), {sessionId}));
    // Started outside a session's environment: logind knows our session by our process.
    const QDBusMessage lookup =
        logindCall(kLogindPath, kLogindManager, QStringLiteral("GetSessionByPID"),
                   {static_cast<uint>(getpid())});
    whenAnswered(m_systemBus, lookup, [this](const QDBusMessage& reply) {
        const QDBusPendingReply<QDBusObjectPath> session(reply);
        if (session.isError() || session.value().path().isEmpty())
            return;
        sendAndForget(m_systemBus, logindCall(session.value().path(),
                                              QStringLiteral("org.freedesktop.login1.Session"),
                                              QStringLiteral("Terminate"), {}));
    });
    return TRUE;
}

void SessionPower::whenAnswered(const QDBusConnection& bus, const QDBusMessage& call,
                                ReplyHandler handler)
{
    auto* watcher =
        new QDBusPendingCallWatcher(bus.asyncCall(call, kQueryTimeoutMs), &m_pendingAnswers);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [watcher, handler = std::move(handler)] {
                         handler(watcher->reply());
                         watcher->deleteLater();
                     });
}
