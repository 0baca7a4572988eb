#pragma once

#include "platform/Power.h"

#include <memory>

class QDBusConnection;

// The process token calls and ExitWindowsEx on Linux. There is no privilege to enable: logind
// decides through polkit, so the token calls only check their arguments. Every request is sent
// without blocking, so a missing or hung logind or session manager never freezes the window; its
// answer only tells whether it failed, which is logged, and a session manager that refuses is
// passed over for logind.
class SessionPower final : public Power {
public:
    // The user's session bus and the system bus.
    SessionPower();
    SessionPower(const QDBusConnection& sessionBus, const QDBusConnection& systemBus);
    ~SessionPower() override;

    BOOL OpenProcessToken(DWORD desiredAccess, HANDLE* token) override;
    BOOL LookupPrivilegeValue(const char* systemName, const char* name, LUID* luid) override;
    BOOL AdjustTokenPrivileges(HANDLE token, BOOL disableAllPrivileges,
                               const TOKEN_PRIVILEGES& newState) override;
    BOOL ExitWindowsEx(UINT flags, DWORD reason) override;

    // Whether a request made is still on its way (its steps not all answered).
    bool hasPendingRequests() const;
    // Runs the event loop until no request is pending or `timeoutMs` has passed, so a request
    // made just before the program ends still reaches its service; true when none is left.
    bool waitForPendingRequests(int timeoutMs);

private:
    struct Buses;

    BOOL shutDownThroughSessionManager();
    BOOL powerOff();
    BOOL logOff();

    std::unique_ptr<Buses> m_buses;
};
