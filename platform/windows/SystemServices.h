#pragma once

#include "platform/Platform.h"
#include "platform/windows/InstanceGuard.h"

#include <QString>
#include <functional>
#include <memory>

class QWidget;

// The system services of Windows, owned for the life of the program.
class SystemServices {
public:
    SystemServices();
    ~SystemServices();
    SystemServices(const SystemServices&) = delete;
    SystemServices& operator=(const SystemServices&) = delete;

    // A Windows session always has its desktop.
    static bool hasDisplay() { return true; }
    // Windows passes the right to come to the front with AllowSetForegroundWindow, not a token:
    // there is none to hand on, and the running copy's own activation is all it takes.
    static QString launcherActivationToken() { return {}; }
    static void activateWindow(QWidget& /*window*/, const QString& /*activationToken*/,
                               bool /*justShown*/)
    {
    }

    // The single-instance probe, asked before the services are built.
    InstanceGuard& instance() { return m_instance; }
    // Builds the services on first use, so a copy that only alerts the running one builds none.
    Platform& platform();
    // Windows asks a program to end through window messages, which Qt answers itself.
    void onEndRequested(std::function<void()> /*endProgram*/) {}
    // The power requests of Windows are answered before their calls return: nothing to wait for.
    void waitForPendingRequests(int /*timeoutMs*/) {}

private:
    struct Services;
    InstanceGuard m_instance;
    std::unique_ptr<Services> m_services;
};
