// Plays a preset melody through the real Beep path, or a sound file through the real
// sndPlaySound path, for the sound tests and the tone benchmark.
//
//   play_preset PRESET [REPEAT]     plays the preset REPEAT times (default 1)
//   play_preset --sound NAME [MS]   starts NAME with SND_ASYNC and keeps running MS ms (1500)
//   play_preset --ring PRESET REPEAT PERIOD_MS
//                                   rings as the alarm of 7:05: the preset REPEAT times, one
//                                   start every PERIOD_MS, then quiet; keeps running 2 s more
//
// Prints "play <ms>" with the monotonic clock's milliseconds at each start, then "done <ms>".

#include "platform/Platform.h"
#include "platform/linux/DesktopSound.h"
#include "platform/linux/LinuxKernel.h"
#include "platform/linux/SoundFilePlayer.h"
#include "platform/qt/QtEventPump.h"
#include "sound/BTOdeum.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <cstdio>
#include <ctime>

namespace {

// The services a melody or a sound file never reaches.
class NoPorts final : public PortIo {
public:
    BYTE inPort(WORD) override { return 0; }
    void outPort(WORD, BYTE) override {}
};

class NoShell final : public Shell {
public:
    bool ShellExecute(QWidget*, const QString&, const QString&, const QString&, const QString&,
                      int) override
    {
        return false;
    }
};

class NoPower final : public Power {
public:
    BOOL OpenProcessToken(DWORD, HANDLE*) override { return FALSE; }
    BOOL LookupPrivilegeValue(const char*, const char*, LUID*) override { return FALSE; }
    BOOL AdjustTokenPrivileges(HANDLE, BOOL, const TOKEN_PRIVILEGES&) override { return FALSE; }
    BOOL ExitWindowsEx(UINT, DWORD) override { return FALSE; }
};

class NoDialogs final : public Dialogs {
public:
    int MessageBoxA(QWidget*, const QString&, const QString&, UINT) override { return IDOK; }
    bool InputQuery(QWidget*, const QString&, const QString&, QString&) override { return false; }
    std::optional<QString> OpenFile(QWidget*, const OpenFileRequest&) override { return {}; }
};

class NoNotifyArea final : public NotifyArea {
public:
    BOOL Shell_NotifyIcon(DWORD, const NOTIFYICONDATA&) override { return FALSE; }
    bool isAvailable() const override { return false; }
    BOOL FlashWindowEx(const FLASHWINFO&) override { return FALSE; }
};

class NoSleepGuard final : public SleepGuard {
public:
    BOOL PowerSetRequest(const QString&) override { return FALSE; }
    BOOL PowerClearRequest() override { return FALSE; }
};

class NoWakeTimer final : public WakeTimer {
public:
    BOOL SetWaitableTimer(const QDateTime&) override { return FALSE; }
    BOOL CancelWaitableTimer() override { return FALSE; }
    EXECUTION_STATE SetThreadExecutionState(EXECUTION_STATE) override { return 0; }
};

void printMonotonic(const char* what)
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::printf("%s %.3f\n", what, static_cast<double>(now.tv_sec) * 1e3 + now.tv_nsec / 1e6);
    std::fflush(stdout);
}

// Long enough for the sound server's stream to open on a loaded machine.
constexpr DWORD ReadyMs = 500;

int usage()
{
    std::fprintf(stderr, "usage: play_preset PRESET [REPEAT] | play_preset --sound NAME [MS] | "
                         "play_preset --ring PRESET REPEAT PERIOD_MS\n");
    return 2;
}

int toNumber(const QString& text, bool& ok)
{
    bool parsed = false;
    const int value = text.toInt(&parsed);
    ok = ok && parsed && value >= 0;
    return value;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.isEmpty() || arguments.size() > 4)
        return usage();

    // Named for the mixer as the program is.
    const auto output = std::make_shared<DesktopSound>(PulseClient::Identity{
        QStringLiteral("Zumbeta"), QStringLiteral("zumbeta"), QStringLiteral("play_preset")});
    SystemClock clock;
    LinuxKernel kernel(output);
    NoPorts ports;
    QtEventPump events;
    SoundFilePlayer multimedia(output);
    NoShell shell;
    NoPower power;
    NoDialogs dialogs;
    NoNotifyArea notifyArea;
    NoSleepGuard sleepGuard;
    NoWakeTimer wakeTimer;
    Platform platform{clock, kernel,  ports,      events,     multimedia, shell,
                      power, dialogs, notifyArea, sleepGuard, wakeTimer,  *output};

    bool ok = true;
    if (arguments.first() == QLatin1String("--sound")) {
        if (arguments.size() < 2)
            return usage();
        const int runMs = arguments.size() > 2 ? toNumber(arguments.at(2), ok) : 1500;
        if (!ok)
            return usage();
        printMonotonic("play");
        multimedia.sndPlaySound(arguments.at(1), SND_ASYNC);
        QElapsedTimer running;
        running.start();
        while (running.elapsed() < runMs)
            events.processMessages(static_cast<DWORD>(runMs - running.elapsed()));
        printMonotonic("done");
        return 0;
    }

    if (arguments.first() == QLatin1String("--ring")) {
        if (arguments.size() != 4)
            return usage();
        const int preset = toNumber(arguments.at(1), ok);
        const int repeat = toNumber(arguments.at(2), ok);
        const int periodMs = toNumber(arguments.at(3), ok);
        if (!ok || preset >= PresetCount)
            return usage();
        TBTBeeper beeper(nullptr, platform);
        beeper.setDefaultSound(preset);
        output->beginRinging(QStringLiteral("Alarma a las 7:05"), QTime(7, 5));
        QElapsedTimer ringing;
        ringing.start();
        for (int i = 0; i < repeat; ++i) {
            while (ringing.elapsed() < qint64{i} * periodMs)
                events.processMessages(
                    static_cast<DWORD>(qint64{i} * periodMs - ringing.elapsed()));
            printMonotonic("play");
            beeper.Play();
        }
        output->endRinging();
        printMonotonic("done");
        kernel.Sleep(2000);
        return 0;
    }

    const int preset = toNumber(arguments.at(0), ok);
    const int repeat = arguments.size() > 1 ? toNumber(arguments.at(1), ok) : 1;
    if (!ok || preset >= PresetCount || arguments.size() > 2)
        return usage();
    TBTBeeper beeper(nullptr, platform);
    beeper.setDefaultSound(preset);
    // As the action dialog names the melody it plays.
    output->nameSounds(BTOdeum::PresetNames().at(static_cast<size_t>(preset)));
    // Readied ahead, as the program readies it before an alarm and in the action dialog.
    beeper.Prepare();
    kernel.Sleep(ReadyMs);
    for (int i = 0; i < repeat; ++i) {
        printMonotonic("play");
        beeper.Play();
    }
    printMonotonic("done");
    // Lets the sound card's stream run out and close before the exit.
    kernel.Sleep(700);
    return 0;
}
