#include "app/CommandLine.h"
#include "app/Unit1.h"
#include "forms/Application.h"
#include "resources/BuildSettings.h"
#ifdef _WIN32
#include "platform/windows/Console.h"
#include "platform/windows/SystemServices.h"
#else
#include "platform/linux/SystemServices.h"
#endif

#include <QApplication>
#include <cstdio>

namespace {

// How long a power request asked for just before the end may keep the program alive, so a hung
// bus cannot.
constexpr int PowerRequestGraceMs = 5000;

} // namespace

int main(int argc, char* argv[])
{
#ifdef _WIN32
    // A program of the GUI subsystem has no console of its own to print in.
    if (const char* text = informationText(argc, argv)) {
        printInParentConsole(text);
        return 0;
    }
#endif
    if (const std::optional<int> answered = answerInformationRequest(argc, argv, stdout))
        return *answered;
    if (!SystemServices::hasDisplay()) {
        std::fputs("Zumbeta necesita un escritorio gráfico: no hay pantalla (DISPLAY o "
                   "WAYLAND_DISPLAY).\n",
                   stderr);
        return 1;
    }
    const QString activationToken = SystemServices::launcherActivationToken();
    QApplication qtApplication(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    // The window names its desktop entry (its Wayland app id), so docks and task managers match
    // it to its launcher; on X11 the entry's StartupWMClass names the window's class.
    QGuiApplication::setDesktopFileName(QString::fromUtf8(BuildSettings::appId));

    // A running copy is alerted instead of starting a second one.
    SystemServices system;
    InstanceGuard& instance = system.instance();
    if (!instance.acquire()) {
        instance.alertRunningCopy(activationToken);
        return 0;
    }

    Platform& platform = system.platform();

    TApplication application(platform.dialogs);
    application.setTitle(QStringLiteral("Zumbeta"));
    // Asked to end by the system (the session ending), the program ends as "Salir" ends it.
    system.onEndRequested([&application] { application.Terminate(); });

    const QStringList arguments = QCoreApplication::arguments();
    TForm1 form1(application, platform, arguments.size() > 1 ? arguments.at(1) : QString());
    QObject::connect(&instance, &InstanceGuard::alertRequested, &form1,
                     [&form1](const QString& laterCopysToken) {
                         const bool wasHidden = form1.isHidden();
                         form1.SecondStartAlert();
                         SystemServices::activateWindow(form1, laterCopysToken, wasHidden);
                     });

    form1.show();
    const int status = QApplication::exec();
    system.waitForPendingRequests(PowerRequestGraceMs);
    return status;
}
