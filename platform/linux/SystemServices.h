#pragma once

#include "platform/Platform.h"
#include "platform/linux/InstanceGuard.h"

#include <QString>
#include <functional>
#include <memory>

class EndingSignals;
class QWidget;

// The system services of Linux, owned for the life of the program.
class SystemServices {
public:
    SystemServices();
    ~SystemServices();
    SystemServices(const SystemServices&) = delete;
    SystemServices& operator=(const SystemServices&) = delete;

    // Whether Qt has a window system to reach: an X server, a Wayland compositor or a named
    // platform.
    static bool hasDisplay();
    // The activation token the launcher gave this process, for a running copy to come to the
    // front with; read before the application object, which takes the X11 one.
    static QString launcherActivationToken();
    // Brings the program's window to the front with a later copy's token (or asks without one);
    // justShown: the window was hidden until now.
    static void activateWindow(QWidget& window, const QString& activationToken, bool justShown);

    // The single-instance probe, asked before the services are built.
    InstanceGuard& instance() { return m_instance; }
    // Builds the services on first use, so a copy that only alerts the running one builds none.
    Platform& platform();
    // Runs `endProgram` when the process is asked to end (an ending session's SIGTERM, SIGINT,
    // SIGHUP), so the program ends through its own path and its requests are not lost.
    void onEndRequested(std::function<void()> endProgram);
    // Lets the power requests already made reach their services, for at most `timeoutMs`: the
    // program is about to end.
    void waitForPendingRequests(int timeoutMs);

private:
    struct Services;
    InstanceGuard m_instance;
    // Outlives the services: a signal while they end still asks the program to end.
    std::unique_ptr<EndingSignals> m_endingSignals;
    std::unique_ptr<Services> m_services;
};
