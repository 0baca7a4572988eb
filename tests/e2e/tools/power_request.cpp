// Sends one ExitWindowsEx request through SessionPower, then keeps the event loop running for a
// second and reports how often a 100 ms heartbeat ran, so a test sees both the request at its mock
// and that nothing blocked the loop. Before it ends it waits for the request, as the program does.
#include "platform/linux/SessionPower.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

namespace {

// The standard places of the machine's own buses.
bool isPrivateBus(const QByteArray& address)
{
    return !address.isEmpty() && !address.contains("/run/dbus/") && !address.contains("/run/user/");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // A tool for tests: it must never ask the machine itself to shut down.
    if (!isPrivateBus(qgetenv("DBUS_SYSTEM_BUS_ADDRESS")) ||
        !isPrivateBus(qgetenv("DBUS_SESSION_BUS_ADDRESS"))) {
        std::fprintf(stderr, "power_request: DBUS_SYSTEM_BUS_ADDRESS and DBUS_SESSION_BUS_ADDRESS "
                             "must name private test buses\n");
        return 2;
    }
    bool valid = false;
    const UINT flags = app.arguments().value(1).toUInt(&valid);
    if (!valid) {
        std::fprintf(stderr, "usage: power_request FLAGS\n");
        return 2;
    }

    SessionPower power;
    int heartbeats = 0;
    QTimer heartbeat;
    QObject::connect(&heartbeat, &QTimer::timeout, [&heartbeats] { ++heartbeats; });
    heartbeat.start(100);
    const BOOL handedOn = power.ExitWindowsEx(flags, 0);
    QTimer::singleShot(1000, &app, &QCoreApplication::quit);
    app.exec();
    power.waitForPendingRequests(5000);
    std::printf("handed_on=%d heartbeats=%d\n", handedOn, heartbeats);
    return 0;
}
