#include "platform/windows/SystemServices.h"

#include "platform/qt/QtEventPump.h"
#include "platform/windows/PowerRequestGuard.h"
#include "platform/windows/ShellNotifyArea.h"
#include "platform/windows/TokenPower.h"
#include "platform/windows/WaitableWakeTimer.h"
#include "platform/windows/WindowsDialogs.h"
#include "platform/windows/WindowsKernel.h"
#include "platform/windows/WindowsShell.h"
#include "platform/windows/WindowsSound.h"

namespace {

// The NT family gives a program no access to I/O ports, and the beeper only reaches for them on
// the older family, so this is never called: reads give 0 and writes are dropped.
class NoPortIo final : public PortIo {
public:
    BYTE inPort(WORD /*port*/) override { return 0; }
    void outPort(WORD /*port*/, BYTE /*value*/) override {}
};

} // namespace

struct SystemServices::Services {
    SystemClock clock;
    WindowsKernel kernel;
    NoPortIo ports;
    QtEventPump events;
    WindowsSound multimedia;
    WindowsShell shell;
    TokenPower power;
    WindowsDialogs dialogs;
    ShellNotifyArea notifyArea;
    PowerRequestGuard sleepGuard;
    WaitableWakeTimer wakeTimer;
    WindowsSoundOutput soundOutput;
    Platform platform{clock, kernel,  ports,      events,     multimedia, shell,
                      power, dialogs, notifyArea, sleepGuard, wakeTimer,  soundOutput};
};

// The lock and the running copy's window are named after the program.
SystemServices::SystemServices() : m_instance(QStringLiteral("Zumbeta")) {}

SystemServices::~SystemServices() = default;

Platform& SystemServices::platform()
{
    if (!m_services)
        m_services = std::make_unique<Services>();
    return m_services->platform;
}
