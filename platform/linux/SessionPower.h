#pragma once

#include "platform/Power.h"

#include <QDBusConnection>
#include <QObject>
#include <functional>

class QDBusMessage;

// The process token calls and ExitWindowsEx on Linux. There is no privilege to enable: logind
// decides through polkit, so the token calls only check their arguments. Every request is sent
// without blocking and its answer is never looked at, so a missing or hung logind or session
// manager never freezes the window.
class SessionPower final : public Power {
public:
    // The user's session bus and the system bus.
    SessionPower();
    SessionPower(const QDBusConnection& sessionBus, const QDBusConnection& systemBus);

    BOOL OpenProcessToken(DWORD desiredAccess, HANDLE* token) override;
    BOOL LookupPrivilegeValue(const char* systemName, const char* name, LUID* luid) override;
    BOOL AdjustTokenPrivileges(HANDLE token, BOOL disableAllPrivileges,
                               const TOKEN_PRIVILEGES& newState) override;
    BOOL ExitWindowsEx(UINT flags, DWORD reason) override;

private:
    using ReplyHandler = std::function<void(const QDBusMessage& reply)>;

    BOOL shutDownThroughSessionManager();
    BOOL powerOff();
    BOOL logOff();
    void whenAnswered(const QDBusConnection& bus, const QDBusMessage& call, ReplyHandler handler);

    QDBusConnection m_sessionBus;
    QDBusConnection m_systemBus;
    // Parent of the watchers of pending answers, so no answer arrives after this object is gone.
    QObject m_pendingAnswers;
};
