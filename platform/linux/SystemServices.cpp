/*
 * Builds the Linux services as one block the first time platform() is called, and hands out the
 * same Platform from then on. The instance probe and the static functions work without that block.
 * onEndRequested() builds it if needed, while waitForPendingRequests() leaves it unbuilt.
 */
#include "platform/linux/SystemServices.h"

#include "platform/linux/AlarmWakeTimer.h"
#include "platform/linux/DesktopShell.h"
#include "platform/linux/DesktopSound.h"
#include "platform/linux/DevPortIo.h"
#include "platform/linux/EndingSignals.h"
#include "platform/linux/LinuxKernel.h"
#include "platform/linux/SessionPower.h"
#include "platform/linux/SessionSleepGuard.h"
#include "platform/linux/SoundFilePlayer.h"
#include "platform/linux/SystemTrayArea.h"
#include "platform/linux/WindowActivation.h"
#include "platform/qt/QtDialogs.h"
#include "platform/qt/QtEventPump.h"

#include <QGuiApplication>

namespace {

// What the desktop's mixer shows the program as: the desktop entry's name, icon and id.
std::shared_ptr<DesktopSound> desktopSound()
{
    // The desktop file name is read once, as the services are built, so it must be set before the
    // first platform() call.
    return std::make_shared<DesktopSound>(PulseClient::Identity{
        QStringLiteral("Zumbeta"), QStringLiteral("zumbeta"), QGuiApplication::desktopFileName()});
}

} // namespace

struct SystemServices::Services {
    // Shared with the sound threads, which may outlive the services at the exit.
    std::shared_ptr<DesktopSound> sound = desktopSound();
    SystemClock clock;
    LinuxKernel kernel{sound};
    DevPortIo ports;
    QtEventPump events;
    SoundFilePlayer multimedia{sound};
    DesktopShell shell;
    SessionPower power;
    QtDialogs dialogs;
    SystemTrayArea notifyArea;
    SessionSleepGuard sleepGuard;
    AlarmWakeTimer wakeTimer;
    // Members are built in declaration order, so this stays last, after every service it is given,
    // just as sound precedes kernel and multimedia.
    Platform platform{clock, kernel,  ports,      events,     multimedia, shell,
                      power, dialogs, notifyArea, sleepGuard, wakeTimer,  *sound};
};

SystemServices::SystemServices() : m_instance(QStringLiteral("zumbeta")) {}

// Defined here because the header only declares Services and EndingSignals, and unique_ptr needs
// the complete types to delete them.
SystemServices::~SystemServices() = default;

bool SystemServices::hasDisplay()
{
    // One non-empty variable is enough; a variable set to an empty string counts as unset. No
    // connection is tried.
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ||
           !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

QString SystemServices::launcherActivationToken()
{
    return WindowActivation::launcherToken();
}

void SystemServices::activateWindow(QWidget& window, const QString& activationToken,
                                    bool wasOnScreen)
{
    WindowActivation::activate(window, activationToken,
                               wasOnScreen ? WindowActivation::Surface::Mapped
                                           : WindowActivation::Surface::JustShown);
}

Platform& SystemServices::platform()
{
    if (!m_services) {
        // Before the services, so the PC speaker's handler, installed with them, passes the
        // signal on to these.
        m_endingSignals = std::make_unique<EndingSignals>();
        m_services = std::make_unique<Services>();
    }
    return m_services->platform;
}

void SystemServices::onEndRequested(std::function<void()> endProgram)
{
    // Creates m_endingSignals, which would otherwise still be null in the connect below.
    platform();
    // Each call adds a connection, so a second callback runs besides the first instead of
    // replacing it.
    QObject::connect(m_endingSignals.get(), &EndingSignals::endRequested, m_endingSignals.get(),
                     [endProgram = std::move(endProgram)] { endProgram(); });
}

void SystemServices::waitForPendingRequests(int timeoutMs)
{
    // Without services no power request went through them, so there is nothing to wait for.
    if (m_services)
        m_services->power.waitForPendingRequests(timeoutMs);
}
