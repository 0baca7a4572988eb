#include "platform/linux/AlarmWakeTimer.h"
#include "platform/linux/DesktopShell.h"
#include "platform/linux/DesktopSound.h"
#include "platform/linux/DevPortIo.h"
#include "platform/linux/EndingSignals.h"
#include "platform/linux/InstanceGuard.h"
#include "platform/linux/PcSpeakerTone.h"
#include "platform/linux/SessionPower.h"
#include "platform/linux/SoundFilePlayer.h"
#include "platform/linux/SquareWaveTone.h"
#include "platform/linux/WindowActivation.h"
#include "platform/qt/QtDialogs.h"

#include <QAccessible>
#include <QApplication>
#include <QDBusConnection>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLockFile>
#include <QMap>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <functional>
#include <linux/input.h>
#include <memory>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

// Stands in for the desktop's default handler, so no test opens anything on the machine.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};

// A plain client of the guard's socket, as a later copy or a stranger would talk to it.
class SocketClient {
public:
    explicit SocketClient(const QString& path)
        : m_fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        const QByteArray encoded = QFile::encodeName(path);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, encoded.constData(),
                    qMin(encoded.size(), qsizetype(sizeof address.sun_path - 1)));
        m_connected = m_fd >= 0 && ::connect(m_fd, reinterpret_cast<const sockaddr*>(&address),
                                             sizeof address) == 0;
    }
    ~SocketClient()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    SocketClient(const SocketClient&) = delete;
    SocketClient& operator=(const SocketClient&) = delete;

    bool isConnected() const { return m_connected; }
    bool write(const QByteArray& bytes)
    {
        return send(m_fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) ==
               ssize_t(bytes.size());
    }
    // The guard never answers, so any end of the stream means it hung up.
    bool peerHungUp() const
    {
        char byte;
        const ssize_t got = recv(m_fd, &byte, 1, MSG_DONTWAIT);
        return got == 0 || (got < 0 && errno != EAGAIN);
    }

private:
    int m_fd;
    bool m_connected = false;
};

class TestLinuxServices : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void programStartsByItsPathAlone();
    void plantedFilesNeverRun_data();
    void plantedFilesNeverRun();
    void othersGoToTheDefaultHandler_data();
    void othersGoToTheDefaultHandler();
    void nothingOpens_data();
    void nothingOpens();

    void shutdownPrivilegeSequence();
    void lookupOfOtherPrivileges_data();
    void lookupOfOtherPrivileges();
    void exitWindowsExWithoutBuses_data();
    void exitWindowsExWithoutBuses();
    void alarmTimerComesAtItsTime_data();
    void alarmTimerComesAtItsTime();

    void messageBoxShowsTextAsStoredAndBlocksNoWindow_data();
    void messageBoxShowsTextAsStoredAndBlocksNoWindow();
    void programChooserRefusesWhatIsNotAProgram_data();
    void programChooserRefusesWhatIsNotAProgram();
    void startedProgramHoldsNoDescriptorOfOurs();
    void speakerPortsOpenOnFirstUse();
    void speakerToneEndsWithTheNoteAndTheObject();
    void endingSignalSwitchesTheSpeakerOff_data();
    void endingSignalSwitchesTheSpeakerOff();
    void endingSignalEndsThroughTheEventLoop_data();
    void endingSignalEndsThroughTheEventLoop();

    void longestNoteIsMadeInBlocks();
    void soundServicesWaitForTheFirstSound();
    void withoutAServerTheToneFindsAnAlsaDevice_data();
    void withoutAServerTheToneFindsAnAlsaDevice();

    void oneCopyAtATime();
    void copiesStartedTogetherLeaveOne();
    void laterCopyAlertsTheFirst();
    void onlyTheExactRequestAlerts_data();
    void onlyTheExactRequestAlerts();
    void lockOfACrashedCopyDoesNotBlock();
    void socketIsTheUsersOnly();
    void guardLeavesNothingBehind();
    void guardFolder_data();
    void guardFolder();
    void noPrivateFolderStillOneCopy_data();
    void noPrivateFolderStillOneCopy();
    void exitLeavesAnotherCopysSocket();
    void fullDescriptorTablePausesTheListener();
    void activationWaitsOnlyForAWindowJustShown_data();
    void activationWaitsOnlyForAWindowJustShown();

private:
    QString runtimePath(const QString& file) const
    {
        return QDir(m_runtime->path()).filePath(file);
    }

    UrlRecorder m_handler;
    std::unique_ptr<QTemporaryDir> m_runtime;
    QTemporaryDir m_config;
};

const QStringList kSchemes{"file", "http", "https", "mailto"};

void TestLinuxServices::initTestCase()
{
    // The file chooser keeps its history in the user's configuration: each run keeps its own,
    // so no run sees what an earlier one left, nor writes into the tester's.
    QVERIFY(m_config.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
    for (const QString& scheme : kSchemes)
        QDesktopServices::setUrlHandler(scheme, &m_handler, "open");
}

void TestLinuxServices::cleanupTestCase()
{
    for (const QString& scheme : kSchemes)
        QDesktopServices::unsetUrlHandler(scheme);
}

void TestLinuxServices::init()
{
    m_handler.opened.clear();
    m_runtime = std::make_unique<QTemporaryDir>();
    QVERIFY(m_runtime->isValid());
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime->path()));
}

// A script that leaves `marker` behind when it runs, holding the number of its arguments.
bool writeMarkerScript(const QString& path, const QString& marker)
{
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly))
        return false;
    script.write("#!/bin/sh\nprintf '%s' \"$#\" > '" + QFile::encodeName(marker) + "'\n");
    script.close();
    return script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestLinuxServices::programStartsByItsPathAlone()
{
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QDir dir(scratch.path());
    const QString name =
        QStringLiteral("-run me 'now' \"here\"; $(touch pwned) `touch pwned` & x.sh");
    const QString marker = dir.filePath("marker");
    QVERIFY(writeMarkerScript(dir.filePath(name), marker));

    DesktopShell shell;
    QVERIFY(shell.ShellExecute(nullptr, QString(), dir.filePath(name), QString(), dir.path(),
                               SW_SHOWNORMAL));
    const auto argumentCount = [&marker] {
        QFile ran(marker);
        return ran.open(QIODevice::ReadOnly) ? ran.readAll() : QByteArray();
    };
    QTRY_COMPARE_WITH_TIMEOUT(argumentCount(), QByteArray("0"), 10000);
    QVERIFY(!dir.exists("pwned"));
    QVERIFY(!QDir::current().exists("pwned"));
    QVERIFY(m_handler.opened.isEmpty());
}

void TestLinuxServices::plantedFilesNeverRun_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("planted");
    QTest::addColumn<QString>("handled");
    QTest::newRow("web page") << "https://example.org/zumbeta/donar"
                              << "https:/example.org/zumbeta/donar"
                              << "https://example.org/zumbeta/donar";
    QTest::newRow("mail address") << "mailto:autor@example.com"
                                  << "mailto:autor@example.com"
                                  << "mailto:autor@example.com";
    QTest::newRow("prompt text") << QStringLiteral("Clickear aquí para elegir el programa")
                                 << QStringLiteral("Clickear aquí para elegir el programa") << "";
    QTest::newRow("bare program name") << "-x.sh"
                                       << "-x.sh"
                                       << "";
}

// Started from a folder someone else could write to, whatever sits there under the given text is
// never run: an address still reaches the default handler, anything else opens nothing.
void TestLinuxServices::plantedFilesNeverRun()
{
    QFETCH(QString, text);
    QFETCH(QString, planted);
    QFETCH(QString, handled);
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QDir dir(scratch.path());
    const QString marker = dir.filePath("ran");
    QVERIFY(QFileInfo(dir.filePath(planted)).dir().mkpath("."));
    QVERIFY(writeMarkerScript(dir.filePath(planted), marker));

    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    DesktopShell shell;
    const bool handedOn =
        shell.ShellExecute(nullptr, QString(), text, QString(), QString(), SW_SHOWNORMAL);
    QDir::setCurrent(previous);

    QCOMPARE(handedOn, !handled.isEmpty());
    QCOMPARE(m_handler.opened, handled.isEmpty() ? QList<QUrl>() : QList<QUrl>{QUrl(handled)});
    // A started program would have left its marker by now.
    QTest::qWait(1000);
    QVERIFY(!QFile::exists(marker));
}

void TestLinuxServices::othersGoToTheDefaultHandler_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("operation");
    QTest::newRow("file that is not executable") << "document"
                                                 << "open";
    QTest::newRow("folder") << "folder"
                            << "";
    QTest::newRow("web page") << "http://www.example.com/zumbeta"
                              << "open";
    QTest::newRow("secure web page") << "https://www.example.com/"
                                     << "OPEN";
    QTest::newRow("mail address") << "mailto:autor@example.com"
                                  << "";
}

void TestLinuxServices::othersGoToTheDefaultHandler()
{
    QFETCH(QString, kind);
    QFETCH(QString, operation);
    QTemporaryDir scratch;
    QString file = kind;
    QUrl expected(kind);
    if (kind == "document" || kind == "folder") {
        file = QDir(scratch.path()).filePath(kind == "document" ? "notas.txt" : "carpeta");
        if (kind == "document") {
            QFile document(file);
            QVERIFY(document.open(QIODevice::WriteOnly));
        } else {
            QVERIFY(QDir().mkpath(file));
        }
        expected = QUrl::fromLocalFile(file);
    }

    DesktopShell shell;
    QVERIFY(shell.ShellExecute(nullptr, operation, file, QString(), QString(), SW_SHOWNORMAL));
    QCOMPARE(m_handler.opened, QList<QUrl>{expected});
}

void TestLinuxServices::nothingOpens_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("parameters");
    QTest::newRow("prompt text") << "" << QStringLiteral("Clickear aquí para elegir el programa")
                                 << "";
    QTest::newRow("empty path") << ""
                                << ""
                                << "";
    QTest::newRow("missing program") << "open"
                                     << "no-such-program-here"
                                     << "";
    QTest::newRow("other verb") << "print"
                                << "https://www.example.com/"
                                << "";
    QTest::newRow("parameters") << "open"
                                << "https://www.example.com/"
                                << "-x";
}

void TestLinuxServices::nothingOpens()
{
    QFETCH(QString, operation);
    QFETCH(QString, file);
    QFETCH(QString, parameters);
    DesktopShell shell;
    QVERIFY(!shell.ShellExecute(nullptr, operation, file, parameters, QString(), SW_SHOWNORMAL));
    QVERIFY(m_handler.opened.isEmpty());
}

// The steps of the shutdown, in the program's order, all succeed.
void TestLinuxServices::shutdownPrivilegeSequence()
{
    SessionPower power(QDBusConnection(QStringLiteral("none")),
                       QDBusConnection(QStringLiteral("none")));
    HANDLE token = 0;
    QCOMPARE(power.OpenProcessToken(TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token), TRUE);
    QVERIFY(token != 0);
    TOKEN_PRIVILEGES privileges{};
    QCOMPARE(power.LookupPrivilegeValue(nullptr, SE_SHUTDOWN_NAME, &privileges.Privileges[0].Luid),
             TRUE);
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    QCOMPARE(power.AdjustTokenPrivileges(token, FALSE, privileges), TRUE);
    QCOMPARE(power.AdjustTokenPrivileges(token + 1, FALSE, privileges), FALSE);
    QCOMPARE(power.OpenProcessToken(TOKEN_QUERY, nullptr), FALSE);
}

void TestLinuxServices::lookupOfOtherPrivileges_data()
{
    QTest::addColumn<QByteArray>("system");
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("another privilege") << QByteArray() << QByteArray("SeDebugPrivilege");
    QTest::newRow("another machine") << QByteArray("servidor") << QByteArray(SE_SHUTDOWN_NAME);
    QTest::newRow("case differs") << QByteArray() << QByteArray("seshutdownprivilege");
}

void TestLinuxServices::lookupOfOtherPrivileges()
{
    QFETCH(QByteArray, system);
    QFETCH(QByteArray, name);
    SessionPower power(QDBusConnection(QStringLiteral("none")),
                       QDBusConnection(QStringLiteral("none")));
    LUID luid{};
    QCOMPARE(power.LookupPrivilegeValue(system.isNull() ? nullptr : system.constData(),
                                        name.constData(), &luid),
             FALSE);
}

void TestLinuxServices::exitWindowsExWithoutBuses_data()
{
    QTest::addColumn<UINT>("flags");
    QTest::newRow("log off") << EWX_LOGOFF;
    QTest::newRow("older family shutdown") << EWX_SHUTDOWN;
    QTest::newRow("restart") << (EWX_SHUTDOWN | EWX_REBOOT);
    QTest::newRow("shutdown") << (EWX_SHUTDOWN | EWX_POWEROFF);
    QTest::newRow("forced shutdown") << (EWX_SHUTDOWN | EWX_POWEROFF | EWX_FORCE);
}

// With no bus to reach, every request fails at once and nothing is left pending.
void TestLinuxServices::exitWindowsExWithoutBuses()
{
    QFETCH(UINT, flags);
    SessionPower power(QDBusConnection(QStringLiteral("none")),
                       QDBusConnection(QStringLiteral("none")));
    QCOMPARE(power.ExitWindowsEx(flags, 0), FALSE);
    QVERIFY(!power.hasPendingRequests());
    QVERIFY(power.waitForPendingRequests(0));
}

namespace {

// Answers each dialog of type Dialog the code under test opens, once it shows, with `answer`.
template <typename Dialog>
void answerEachShown(QObject& context, std::function<void(Dialog&)> answer)
{
    auto* poll = new QTimer(&context);
    QObject::connect(poll, &QTimer::timeout, poll, [answer = std::move(answer)] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<Dialog*>(window);
            if (dialog && dialog->isVisible() && !dialog->property("answered").toBool()) {
                dialog->setProperty("answered", true);
                answer(*dialog);
            }
        }
    });
    poll->start(10);
}

} // namespace

void TestLinuxServices::alarmTimerComesAtItsTime_data()
{
    QTest::addColumn<bool>("cancelled");
    QTest::newRow("left set") << false;
    QTest::newRow("cancelled") << true;
}

// A real CLOCK_REALTIME_ALARM timer, a second ahead: it only wakes a sleeping machine, and it is
// cancelled or has come by the end.
void TestLinuxServices::alarmTimerComesAtItsTime()
{
    QFETCH(bool, cancelled);
    const int probe = timerfd_create(CLOCK_REALTIME_ALARM, TFD_CLOEXEC);
    if (probe < 0)
        QSKIP("no CAP_WAKE_ALARM here");
    close(probe);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot hear of a resume from sleep"));
    AlarmWakeTimer timer(QDBusConnection(QStringLiteral("none")),
                         QDBusConnection(QStringLiteral("none")));
    int changes = 0;
    timer.OnTimeChange = [&changes] { ++changes; };
    const QDateTime due = QDateTime::currentDateTime().addSecs(1);
    QVERIFY(timer.SetWaitableTimer(due));
    if (cancelled) {
        QVERIFY(timer.CancelWaitableTimer());
        QTest::qWait(2000);
        QCOMPARE(changes, 0);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(changes, 1, 5000);
        QVERIFY(QDateTime::currentSecsSinceEpoch() >= due.toSecsSinceEpoch());
    }
}

void TestLinuxServices::messageBoxShowsTextAsStoredAndBlocksNoWindow_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("tags") << QStringLiteral("Traer <b>pan</b>");
    QTest::newRow("line break tag") << QStringLiteral("Primero<br>después");
    QTest::newRow("entity and spaces") << QStringLiteral("  sal &amp; pimienta  ");
    QTest::newRow("two words") << QStringLiteral("Hora incorrecta");
}

// As the system's message box without an owner: the main window stays usable while it is open.
void TestLinuxServices::messageBoxShowsTextAsStoredAndBlocksNoWindow()
{
    QFETCH(QString, text);
    QWidget mainWindow;
    mainWindow.show();
    QString shownText;
    Qt::TextFormat shownFormat = Qt::AutoText;
    QString description;
    bool blocking = true;
    QObject context;
    answerEachShown<QMessageBox>(context, [&](QMessageBox& box) {
        const auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        shownText = label ? label->text() : QString();
        shownFormat = label ? label->textFormat() : Qt::AutoText;
        // What a screen reader reads of the alert first.
        if (QAccessibleInterface* alert = QAccessible::queryAccessibleInterface(&box))
            description = alert->text(QAccessible::Description);
        blocking = box.isModal() || QApplication::activeModalWidget() != nullptr;
        box.button(QMessageBox::Ok)->click();
    });
    QtDialogs dialogs;
    QCOMPARE(dialogs.MessageBoxA(nullptr, text, QStringLiteral("Zumbeta"), MB_ICONINFORMATION),
             IDOK);
    QCOMPARE(shownText, text);
    QCOMPARE(shownFormat, Qt::PlainText);
    QCOMPARE(description, text);
    QVERIFY(!blocking);
}

void TestLinuxServices::programChooserRefusesWhatIsNotAProgram_data()
{
    QTest::addColumn<bool>("programChosenNext");
    QTest::newRow("then a program") << true;
    QTest::newRow("then cancelled") << false;
}

// A portal or native chooser may offer every file; one that is not a program is refused and the
// chooser asked again, in the same folder.
void TestLinuxServices::programChooserRefusesWhatIsNotAProgram()
{
    QFETCH(bool, programChosenNext);
    const QDir folder(m_runtime->path());
    QFile text(folder.filePath(QStringLiteral("notas.txt")));
    QFile program(folder.filePath(QStringLiteral("programa")));
    for (QFile* file : {&text, &program})
        QVERIFY(file->open(QIODevice::WriteOnly));
    QVERIFY(program.setPermissions(program.permissions() | QFileDevice::ExeOwner));

    QStringList startFolders;
    QObject context;
    answerEachShown<QFileDialog>(context, [&](QFileDialog& dialog) {
        startFolders << dialog.directory().absolutePath();
        // The name typed in, as a person does: selectFile() leaves a focused name field as it is.
        auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!name) {
            dialog.reject();
            QFAIL("the chooser has no name field");
        }
        if (startFolders.size() == 1) {
            name->setText(text.fileName());
            static_cast<QDialog&>(dialog).accept(); // the chooser checks the name first
        } else if (programChosenNext) {
            name->setText(program.fileName());
            static_cast<QDialog&>(dialog).accept(); // the chooser checks the name first
        } else {
            dialog.reject();
        }
    });
    QtDialogs dialogs;
    const std::optional<QString> chosen = dialogs.OpenFile(
        nullptr, {QStringLiteral("Elegir Programa"), QStringLiteral("/"), true, true});
    QCOMPARE(startFolders, (QStringList{QStringLiteral("/"), folder.absolutePath()}));
    if (programChosenNext)
        QCOMPARE(chosen, std::optional<QString>(QFileInfo(program).absoluteFilePath()));
    else
        QVERIFY(!chosen);
}

// The descriptors of a process, each with what it refers to.
QMap<int, QString> descriptorsOf(const QString& pid)
{
    QMap<int, QString> found;
    const QDir folder(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString& entry :
         folder.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        found.insert(entry.toInt(), QFile::symLinkTarget(folder.filePath(entry)));
    return found;
}

// A second of mono silence as a WAV file, enough for the sound file library to open.
bool writeSilentWave(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    constexpr quint32 rate = 8000;
    QByteArray header("RIFF\0\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0", 24);
    const auto append32 = [&header](quint32 value) {
        for (int shift = 0; shift < 32; shift += 8)
            header.append(char(value >> shift));
    };
    append32(rate);
    append32(rate * 2);
    header.append("\x02\0\x10\0data", 8);
    append32(rate * 2);
    header.replace(4, 4, QByteArray(4, '\0'));
    return file.write(header) == header.size() && file.write(QByteArray(rate * 2, '\0')) > 0;
}

// The firing starts the user's program right after the WAV starts, while the guard listens and
// a later copy may be talking to it: the program gets none of those descriptors.
void TestLinuxServices::startedProgramHoldsNoDescriptorOfOurs()
{
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QDir dir(scratch.path());
    // What the test runner handed down is not ours to judge.
    QSet<int> inherited{0, 1, 2};
    const QMap<int, QString> before = descriptorsOf("self");
    for (auto it = before.begin(); it != before.end(); ++it) {
        if (fcntl(it.key(), F_GETFD) == 0)
            inherited << it.key();
    }

    InstanceGuard guard("zumbeta");
    QVERIFY(guard.acquire());
    SocketClient laterCopy(runtimePath("zumbeta.socket"));
    QVERIFY(laterCopy.isConnected());
    QVERIFY(writeSilentWave(dir.filePath("sonido.wav")));
    const auto playing = SoundFilePlayer::Decoder::open(dir.filePath("sonido.wav"));
    QVERIFY(playing);
    QFile portSpace(dir.filePath("ports"));
    QVERIFY(portSpace.open(QIODevice::WriteOnly) && portSpace.write(QByteArray(256, '\0')) == 256);
    portSpace.close();
    DevPortIo ports(QFile::encodeName(portSpace.fileName()));
    ports.inPort(PortIo::SpeakerControl);
    QTest::qWait(100); // the guard takes the later copy's connection

    const QString pidFile = dir.filePath("pid");
    QFile script(dir.filePath("program"));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\necho $$ > '" + QFile::encodeName(pidFile) + ".new'\nmv '" +
                 QFile::encodeName(pidFile) + ".new' '" + QFile::encodeName(pidFile) +
                 "'\nexec sleep 60\n");
    script.close();
    QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    DesktopShell shell;
    QVERIFY(shell.ShellExecute(nullptr, QString(), script.fileName(), QString(), QString(),
                               SW_SHOWNORMAL));
    const auto programPid = [&pidFile] {
        QFile file(pidFile);
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll().trimmed())
                                              : QString();
    };
    QTRY_VERIFY_WITH_TIMEOUT(!programPid().isEmpty(), 10000);
    const QString pid = programPid();
    QTRY_VERIFY_WITH_TIMEOUT(
        QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid)).endsWith("/sleep"), 10000);
    const QMap<int, QString> held = descriptorsOf(pid);
    kill(pid_t(pid.toInt()), SIGKILL);
    for (auto it = held.begin(); it != held.end(); ++it)
        QVERIFY2(inherited.contains(it.key()), qPrintable(it.value()));
}

void TestLinuxServices::speakerPortsOpenOnFirstUse()
{
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    QFile portSpace(QDir(scratch.path()).filePath("ports"));
    QByteArray bytes(256, '\0');
    bytes[PortIo::SpeakerControl] = char(0x4C);
    QVERIFY(portSpace.open(QIODevice::WriteOnly) && portSpace.write(bytes) == bytes.size());
    portSpace.close();
    const auto opened = [&portSpace] {
        return descriptorsOf("self").values().count(portSpace.fileName());
    };

    DevPortIo ports(QFile::encodeName(portSpace.fileName()));
    QCOMPARE(opened(), 0);
    QCOMPARE(ports.inPort(0x80), BYTE(0)); // not a speaker port: nothing is touched
    QCOMPARE(opened(), 0);
    QCOMPARE(ports.inPort(PortIo::SpeakerControl), BYTE(0x4C));
    QCOMPARE(opened(), 1);
    ports.outPort(PortIo::TimerChannel2, 0xAB);
    ports.outPort(0x70, 0x01);
    QVERIFY(portSpace.open(QIODevice::ReadOnly));
    const QByteArray after = portSpace.readAll();
    QCOMPARE(BYTE(after.at(PortIo::TimerChannel2)), BYTE(0xAB));
    QCOMPARE(after.at(0x70), '\0');
}

// The tone values a fake speaker device was sent, in order.
QList<int> toneValues(const QByteArray& written)
{
    QList<int> values;
    for (qsizetype at = 0; at + qsizetype(sizeof(input_event)) <= written.size();
         at += sizeof(input_event)) {
        input_event event;
        std::memcpy(&event, written.constData() + at, sizeof event);
        if (event.type == EV_SND && event.code == SND_TONE)
            values << event.value;
    }
    return values;
}

QByteArray readAvailable(int fd)
{
    QByteArray bytes;
    char buffer[256];
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, got);
    return bytes;
}

void TestLinuxServices::speakerToneEndsWithTheNoteAndTheObject()
{
    int device[2];
    QCOMPARE(pipe2(device, O_CLOEXEC | O_NONBLOCK), 0);
    auto speaker = std::make_unique<PcSpeakerTone>(device[1]);
    QVERIFY(speaker->play(440, 20));
    QCOMPARE(toneValues(readAvailable(device[0])), (QList<int>{440, 0}));
    speaker.reset();
    QCOMPARE(toneValues(readAvailable(device[0])), QList<int>{0});
    close(device[0]);
}

void TestLinuxServices::endingSignalSwitchesTheSpeakerOff_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("earlierHandler");
    QTest::newRow("SIGTERM (logging out)") << int(SIGTERM) << false;
    QTest::newRow("SIGINT") << int(SIGINT) << false;
    QTest::newRow("SIGHUP") << int(SIGHUP) << false;
    QTest::newRow("SIGTERM with a handler of the program's own") << int(SIGTERM) << true;
}

// A child copy of this program sounds a minute-long note on a fake device (a file) and is sent
// the signal mid-note (see main below).
void TestLinuxServices::endingSignalSwitchesTheSpeakerOff()
{
    QFETCH(int, signal);
    QFETCH(bool, earlierHandler);
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QString device = QDir(scratch.path()).filePath("speaker");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("ZUMBETA_TONE_CHILD", device);
    if (earlierHandler)
        environment.insert("ZUMBETA_TONE_CHILD_HANDLER", "1");
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForStarted());
    const auto written = [&device] {
        QFile file(device);
        return file.open(QIODevice::ReadOnly) ? toneValues(file.readAll()) : QList<int>();
    };
    QTRY_COMPARE_WITH_TIMEOUT(written(), QList<int>{440}, 30000);
    QCOMPARE(kill(pid_t(child.processId()), signal), 0);
    QVERIFY(child.waitForFinished(10000));
    if (earlierHandler) {
        // The program's own handler still runs and decides how the process ends.
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 3);
    } else {
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        QCOMPARE(child.exitCode(), signal);
    }
    QCOMPARE(written(), (QList<int>{440, 0}));
}

void TestLinuxServices::endingSignalEndsThroughTheEventLoop_data()
{
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<QList<int>>("sent");
    // What the child printed for each signal it was asked to end by, and how it ended.
    QTest::addColumn<QList<int>>("askedBy");
    QTest::addColumn<int>("killedBy");
    QTest::newRow("SIGTERM (the session ends)")
        << QByteArray("quit") << QList<int>{SIGTERM} << QList<int>{SIGTERM} << 0;
    QTest::newRow("SIGINT") << QByteArray("quit") << QList<int>{SIGINT} << QList<int>{SIGINT} << 0;
    QTest::newRow("SIGHUP") << QByteArray("quit") << QList<int>{SIGHUP} << QList<int>{SIGHUP} << 0;
    QTest::newRow("again while ending ends at once")
        << QByteArray("slow") << QList<int>{SIGTERM, SIGTERM} << QList<int>{SIGTERM}
        << int(SIGTERM);
    QTest::newRow("hang-up ignored under nohup stays ignored")
        << QByteArray("nohup") << QList<int>{SIGHUP, SIGTERM} << QList<int>{SIGTERM} << 0;
    QTest::newRow("with the PC speaker sounding")
        << QByteArray("speaker") << QList<int>{SIGTERM} << QList<int>{SIGTERM} << 0;
}

// A child copy of this program waits in its event loop for ending signals (see main below).
void TestLinuxServices::endingSignalEndsThroughTheEventLoop()
{
    QFETCH(QByteArray, mode);
    QFETCH(QList<int>, sent);
    QFETCH(QList<int>, askedBy);
    QFETCH(int, killedBy);
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QString device = QDir(scratch.path()).filePath("speaker");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("ZUMBETA_ENDING_CHILD", QString::fromLatin1(mode));
    environment.insert("ZUMBETA_ENDING_SPEAKER", device);
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForStarted());
    QByteArray printed;
    const auto waitFor = [&](const QByteArray& line) {
        return QTest::qWaitFor(
            [&] { return (printed += child.readAllStandardOutput()).contains(line); }, 30000);
    };
    QVERIFY(waitFor("ready\n"));
    for (int i = 0; i < sent.size(); ++i) {
        QCOMPARE(kill(pid_t(child.processId()), sent[i]), 0);
        // A signal that asks leaves its line before the next one is sent; an ignored one none.
        if (i < askedBy.size() && sent[i] == askedBy[i])
            QVERIFY(waitFor("asked to end by " + QByteArray::number(sent[i]) + "\n"));
    }
    // Waiting for its lines may already have seen it end.
    QVERIFY(child.state() == QProcess::NotRunning || child.waitForFinished(10000));
    printed += child.readAllStandardOutput();
    QList<int> asked;
    for (const QByteArray& line : printed.split('\n'))
        if (line.startsWith("asked to end by "))
            asked << line.mid(16).toInt();
    QCOMPARE(asked, askedBy);
    if (killedBy != 0) {
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        QCOMPARE(child.exitCode(), killedBy);
    } else {
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
    }
    if (mode == "speaker") {
        QFile written(device);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(toneValues(written.readAll()), (QList<int>{440, 0}));
    }
}

// What /proc tells of a process: its CPU time in clock ticks and its resident memory in kB.
struct ProcessUse {
    qint64 cpuTicks = -1;
    qint64 residentKb = -1;
};

ProcessUse processUse(qint64 pid)
{
    ProcessUse use;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        // The fields after the command name, which may hold spaces; utime and stime are 14, 15.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 12)
            use.cpuTicks = fields.at(11).toLongLong() + fields.at(12).toLongLong();
    }
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:"))
                use.residentKb = line.mid(6).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return use;
}

// Starts a child copy of this program (see main below) in the role named by `role`, its ALSA
// default device a null one that takes samples as fast as they come.
bool startOnNullSoundDevice(QProcess& child, const QTemporaryDir& scratch, const char* role)
{
    QFile config(QDir(scratch.path()).filePath("asound.conf"));
    if (!config.open(QIODevice::WriteOnly))
        return false;
    config.write("pcm.!default { type null }\n");
    config.close();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(role, "1");
    environment.insert("ALSA_CONFIG_PATH", config.fileName());
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {});
    return child.waitForStarted();
}

void TestLinuxServices::withoutAServerTheToneFindsAnAlsaDevice_data()
{
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<QString>("said");

    // A card that is not there, as the bare default of a desktop whose sound server has no
    // ALSA bridge can be.
    const QByteArray noCard = "pcm.!default { type hw card \"zumbeta_no_card\" }\n";
    QTest::newRow("the default device") << QByteArray("pcm.!default { type null }\n")
                                        << "zumbeta.sound: no sound server answers: the sound "
                                           "plays through ALSA's \"default\" device";
    QTest::newRow("PipeWire's device") << noCard + "pcm.pipewire { type null }\n"
                                       << "zumbeta.sound: no sound server answers: the sound "
                                          "plays through ALSA's \"pipewire\" device";
    QTest::newRow("PulseAudio's device") << noCard + "pcm.pulse { type null }\n"
                                         << "zumbeta.sound: no sound server answers: the sound "
                                            "plays through ALSA's \"pulse\" device";
    QTest::newRow("none") << noCard << "zumbeta.sound: no tone can be played: No such device";
}

// ALSA's devices are tried in turn where no sound server answers; which one plays, or that none
// does, is said once, and a failed output is not asked again at the next note of the melody.
void TestLinuxServices::withoutAServerTheToneFindsAnAlsaDevice()
{
    QFETCH(QByteArray, config);
    QFETCH(QString, said);
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    QFile file(QDir(scratch.path()).filePath("asound.conf"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(config);
    file.close();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("ZUMBETA_ALSA_DEVICE_CHILD", "1");
    environment.insert("ALSA_CONFIG_PATH", file.fileName());
    // ALSA's own messages show as debug lines, one or more for each device asked.
    environment.insert("QT_LOGGING_RULES", "zumbeta.sound.debug=true");
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitCode(), 0);
    const QStringList lines =
        QString::fromLocal8Bit(child.readAllStandardError()).split('\n', Qt::SkipEmptyParts);
    const QStringList told = lines.filter(QRegularExpression("^zumbeta\\.sound: (no|the)"));
    QCOMPARE(told, QStringList{said});
    const qsizetype second = lines.indexOf(QStringLiteral("second note"));
    QVERIFY(second > 0);
    if (said.contains(QLatin1String("no tone")))
        QCOMPARE(lines.mid(second + 1).filter(QStringLiteral("zumbeta.sound: ALSA")), {});
}

// A child copy of this program asks the sound card for the longest note Beep takes, on a device
// that takes samples as fast as they come (see main below): it keeps making the note in a bounded
// amount of memory instead of asking for all of it at once.
void TestLinuxServices::longestNoteIsMadeInBlocks()
{
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    QVERIFY(startOnNullSoundDevice(child, scratch, "ZUMBETA_LONG_NOTE_CHILD"));
    // A second of CPU time spent making samples, well past the first block of the note.
    const qint64 ticksPerSecond = sysconf(_SC_CLK_TCK);
    QTRY_VERIFY_WITH_TIMEOUT(child.state() != QProcess::Running ||
                                 processUse(child.processId()).cpuTicks > ticksPerSecond,
                             60000);
    QCOMPARE(child.state(), QProcess::Running);
    const qint64 residentKb = processUse(child.processId()).residentKb;
    QVERIFY2(residentKb > 0 && residentKb < 512 * 1024, qPrintable(QString::number(residentKb)));
    child.kill();
    QVERIFY(child.waitForFinished(10000));
}

// A child copy (see main below) makes the sound services of an idle clock, then plays one note
// on a device that takes any sound, with no sound server to answer: the tone's thread, the
// server client's, and the sound card library come with the note.
void TestLinuxServices::soundServicesWaitForTheFirstSound()
{
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    QProcess child;
    QVERIFY(startOnNullSoundDevice(child, scratch, "ZUMBETA_FIRST_SOUND_CHILD"));
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitCode(), 0);
    const QList<QByteArray> lines = child.readAllStandardOutput().trimmed().split('\n');
    QCOMPARE(lines, (QList<QByteArray>{"idle: 0 threads more, library not loaded",
                                       "played: 2 threads more, library loaded"}));
}

void TestLinuxServices::oneCopyAtATime()
{
    auto first = std::make_unique<InstanceGuard>("zumbeta");
    QVERIFY(first->acquire());
    InstanceGuard second("zumbeta");
    QVERIFY(!second.acquire());
    InstanceGuard otherProgram("otro");
    QVERIFY(otherProgram.acquire());

    first.reset();
    InstanceGuard third("zumbeta");
    QVERIFY(third.acquire());
}

// Each child is a copy of this program that takes the guard when told to go (see main below).
void TestLinuxServices::copiesStartedTogetherLeaveOne()
{
    constexpr int copies = 4;
    std::vector<std::unique_ptr<QProcess>> children;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("ZUMBETA_GUARD_CHILD", "1");
    for (int i = 0; i < copies; ++i) {
        children.push_back(std::make_unique<QProcess>());
        children.back()->setProcessEnvironment(environment);
        children.back()->start(QCoreApplication::applicationFilePath(), {});
    }
    for (auto& child : children)
        QVERIFY(child->waitForReadyRead(30000)); // each says "ready" with its guard built
    for (auto& child : children)
        child->write("go\n");
    for (auto& child : children)
        QVERIFY(child->waitForBytesWritten(5000));
    QStringList answers;
    for (auto& child : children) {
        QVERIFY(child->waitForFinished(30000));
        answers << QString::fromLatin1(child->readAllStandardOutput()).split('\n').value(1);
    }
    QCOMPARE(answers.count("first"), 1);
    QCOMPARE(answers.count("later"), copies - 1);
}

void TestLinuxServices::laterCopyAlertsTheFirst()
{
    InstanceGuard first("zumbeta");
    QSignalSpy alerts(&first, &InstanceGuard::alertRequested);
    QVERIFY(first.acquire());

    InstanceGuard later("zumbeta");
    QVERIFY(!later.acquire());
    later.alertRunningCopy();
    QTRY_COMPARE(alerts.size(), 1);
    QCOMPARE(alerts.at(0).at(0).toString(), QString());
    // The launcher's activation token goes with the request; one that no launcher makes does not.
    later.alertRunningCopy(QStringLiteral("sway/zumbeta/3_TIME1234"));
    QTRY_COMPARE(alerts.size(), 2);
    QCOMPARE(alerts.at(1).at(0).toString(), QStringLiteral("sway/zumbeta/3_TIME1234"));
    later.alertRunningCopy(QStringLiteral("two words"));
    QTRY_COMPARE(alerts.size(), 3);
    QCOMPARE(alerts.at(2).at(0).toString(), QString());
}

void TestLinuxServices::onlyTheExactRequestAlerts_data()
{
    QTest::addColumn<QByteArrayList>("writes");
    QTest::addColumn<int>("expected");
    QTest::addColumn<QString>("token");
    QTest::newRow("request") << QByteArrayList{"ALERT\n"} << 1 << "";
    QTest::newRow("request in pieces") << QByteArrayList{"AL", "ERT\n"} << 1 << "";
    QTest::newRow("request with a token")
        << QByteArrayList{"ALERT ", "kwin-7_TIME42\n"} << 1 << "kwin-7_TIME42";
    QTest::newRow("garbage") << QByteArrayList{"GET / HTTP/1.0\r\n\r\n"} << 0 << "";
    QTest::newRow("request with more after it") << QByteArrayList{"ALERT\nALERT\n"} << 0 << "";
    QTest::newRow("start of the request only") << QByteArrayList{"ALE"} << 0 << "";
    QTest::newRow("empty token") << QByteArrayList{"ALERT \n"} << 0 << "";
    QTest::newRow("token with a control character")
        << QByteArrayList{"ALERT a\x1b[2Jb\n"} << 0 << "";
    QTest::newRow("token too long")
        << QByteArrayList{"ALERT " + QByteArray(300, 'a') + "\n"} << 0 << "";
    QTest::newRow("endless token") << QByteArrayList{"ALERT " + QByteArray(4096, 'a')} << 0 << "";
    QTest::newRow("nothing") << QByteArrayList{} << 0 << "";
}

void TestLinuxServices::onlyTheExactRequestAlerts()
{
    QFETCH(QByteArrayList, writes);
    QFETCH(int, expected);
    QFETCH(QString, token);
    InstanceGuard first("zumbeta");
    QSignalSpy alerts(&first, &InstanceGuard::alertRequested);
    QVERIFY(first.acquire());

    SocketClient client(runtimePath("zumbeta.socket"));
    QVERIFY(client.isConnected());
    for (const QByteArray& piece : writes) {
        QVERIFY(client.write(piece));
        QTest::qWait(50);
    }
    // The first copy hangs up in every case: on the request, on garbage, or when time is up.
    QTRY_VERIFY_WITH_TIMEOUT(client.peerHungUp(), 5000);
    QCOMPARE(alerts.size(), expected);
    if (expected)
        QCOMPARE(alerts.at(0).at(0).toString(), token);
}

void TestLinuxServices::lockOfACrashedCopyDoesNotBlock()
{
    // A lock file exactly as a copy leaves it, naming a process that has ended.
    QProcess ended;
    ended.start("true");
    QVERIFY(ended.waitForStarted());
    const QByteArray deadPid = QByteArray::number(ended.processId());
    QVERIFY(ended.waitForFinished());
    QByteArray lockText;
    {
        QLockFile probe(runtimePath("zumbeta.lock"));
        QVERIFY(probe.tryLock(0));
        QFile file(runtimePath("zumbeta.lock"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        lockText = file.readAll();
    }
    lockText.replace(0, lockText.indexOf('\n'), deadPid);
    QFile stale(runtimePath("zumbeta.lock"));
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.write(lockText);
    stale.close();
    QFile leftSocket(runtimePath("zumbeta.socket"));
    QVERIFY(leftSocket.open(QIODevice::WriteOnly));
    leftSocket.close();

    InstanceGuard guard("zumbeta");
    QSignalSpy alerts(&guard, &InstanceGuard::alertRequested);
    QVERIFY(guard.acquire());
    InstanceGuard("zumbeta").alertRunningCopy();
    QTRY_COMPARE(alerts.size(), 1);
}

// Owner only, and with the sticky bit that keeps cleaners of the runtime folder away.
void TestLinuxServices::socketIsTheUsersOnly()
{
    InstanceGuard guard("zumbeta");
    QVERIFY(guard.acquire());
    for (const char* file : {"zumbeta.socket", "zumbeta.lock"}) {
        struct stat info = {};
        QCOMPARE(lstat(QFile::encodeName(runtimePath(file)).constData(), &info), 0);
        QCOMPARE(info.st_mode & 077, 0U);
        QVERIFY2(info.st_mode & S_ISVTX, file);
    }
    struct stat socketInfo = {};
    QCOMPARE(lstat(QFile::encodeName(runtimePath("zumbeta.socket")).constData(), &socketInfo), 0);
    QVERIFY(S_ISSOCK(socketInfo.st_mode));
}

// The listening socket and every accepted connection close with the guard, and the socket file
// goes with them, so a long-running copy cannot run out of descriptors.
void TestLinuxServices::guardLeavesNothingBehind()
{
    const auto openDescriptors = [] { return QDir("/proc/self/fd").count(); };
    const qsizetype before = openDescriptors();
    {
        InstanceGuard first("zumbeta");
        QSignalSpy alerts(&first, &InstanceGuard::alertRequested);
        QVERIFY(first.acquire());
        InstanceGuard("zumbeta").alertRunningCopy();
        QTRY_COMPARE(alerts.size(), 1);
        SocketClient silent(runtimePath("zumbeta.socket"));
        QVERIFY(silent.isConnected());
        // Accepted and still waiting for its request when the guard ends.
        QTest::qWait(100);
        QVERIFY(!silent.peerHungUp());
    }
    QCOMPARE(openDescriptors(), before);
    QVERIFY(!QFile::exists(runtimePath("zumbeta.socket")));
}

mode_t modeOf(const QString& path)
{
    struct stat info = {};
    return lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode : 0;
}

void TestLinuxServices::guardFolder_data()
{
    QTest::addColumn<QString>("runtime");
    QTest::addColumn<QString>("cache");
    QTest::addColumn<bool>("inRuntime");
    QTest::newRow("private runtime folder") << "private"
                                            << "" << true;
    QTest::newRow("no runtime folder") << "unset"
                                       << "" << false;
    QTest::newRow("relative runtime folder") << "relative"
                                             << "" << false;
    QTest::newRow("runtime folder open to others") << "open"
                                                   << "" << false;
    QTest::newRow("runtime folder of another user") << "stranger"
                                                    << "" << false;
    QTest::newRow("runtime folder a link") << "link"
                                           << "" << false;
    QTest::newRow("runtime folder missing") << "missing"
                                            << "" << false;
    QTest::newRow("runtime folder not writable") << "read-only"
                                                 << "" << false;
    QTest::newRow("no cache folder yet") << "unset"
                                         << "missing" << false;
    QTest::newRow("own folder left open") << "unset"
                                          << "open" << false;
}

// A private folder is always found: the runtime folder when it is private, else a private one
// of our own under the cache folder; the guard there holds against a second copy.
void TestLinuxServices::guardFolder()
{
    QFETCH(QString, runtime);
    QFETCH(QString, cache);
    QFETCH(bool, inRuntime);
    if (runtime == "stranger" && geteuid() != 0)
        QSKIP("only root can give a folder to another user");
    if (runtime == "read-only" && geteuid() == 0)
        QSKIP("root writes in a folder of mode 0500");
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QDir dir(scratch.path());
    const QString runtimeDir = m_runtime->path();
    if (runtime == "unset")
        qunsetenv("XDG_RUNTIME_DIR");
    else if (runtime == "relative")
        qputenv("XDG_RUNTIME_DIR", "runtime");
    else if (runtime == "open")
        QVERIFY(chmod(QFile::encodeName(runtimeDir).constData(), 0777) == 0);
    else if (runtime == "stranger")
        QVERIFY(chown(QFile::encodeName(runtimeDir).constData(), 65534, 65534) == 0);
    else if (runtime == "link") {
        QVERIFY(QFile::link(runtimeDir, dir.filePath("runtime-link")));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.filePath("runtime-link")));
    } else if (runtime == "missing")
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.filePath("no-runtime")));
    else if (runtime == "read-only")
        QVERIFY(chmod(QFile::encodeName(runtimeDir).constData(), 0500) == 0);
    const QString cacheHome = dir.filePath(cache == "missing" ? "no/cache/yet" : "cache");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cacheHome));
    if (cache == "open")
        QVERIFY(QDir().mkpath(cacheHome + "/zumbeta") &&
                chmod(QFile::encodeName(cacheHome + "/zumbeta").constData(), 0755) == 0);

    // Each copy that leaves the runtime folder says why and where the lock went.
    const QRegularExpression movedOut(
        "^XDG_RUNTIME_DIR .+: the lock that keeps one copy running is kept in " +
        QRegularExpression::escape(cacheHome + "/zumbeta") + " instead$");
    if (!inRuntime)
        QTest::ignoreMessage(QtWarningMsg, movedOut);
    InstanceGuard first("zumbeta");
    QVERIFY(first.acquire());
    if (!inRuntime)
        QTest::ignoreMessage(QtWarningMsg, movedOut);
    InstanceGuard second("zumbeta");
    QVERIFY(!second.acquire());
    const QString folder = inRuntime ? runtimeDir : cacheHome + "/zumbeta";
    QVERIFY(QFile::exists(folder + "/zumbeta.lock"));
    QCOMPARE(modeOf(folder) & 0777, mode_t(0700));
    QCOMPARE(QFile::exists(runtimePath("zumbeta.lock")), inRuntime);
    qunsetenv("XDG_CACHE_HOME");
}

void TestLinuxServices::noPrivateFolderStillOneCopy_data()
{
    QTest::addColumn<QString>("cache");
    QTest::newRow("cache folder cannot be made") << "under a file";
    QTest::newRow("own folder is a link") << "link";
    QTest::newRow("own folder of another user") << "stranger";
}

// Rather than run unguarded (every alarm, program and shutdown twice), a copy that finds no
// private folder says why and holds a socket name of the abstract namespace instead.
void TestLinuxServices::noPrivateFolderStillOneCopy()
{
    QFETCH(QString, cache);
    if (cache == "stranger" && geteuid() != 0)
        QSKIP("only root can give a folder to another user");
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QDir dir(scratch.path());
    qunsetenv("XDG_RUNTIME_DIR");
    QString cacheHome = dir.filePath("cache");
    QVERIFY(dir.mkpath("cache"));
    if (cache == "under a file") {
        QFile file(dir.filePath("file"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        cacheHome = file.fileName() + "/cache";
    } else if (cache == "link") {
        QVERIFY(dir.mkpath("elsewhere"));
        QVERIFY(QFile::link(dir.filePath("elsewhere"), cacheHome + "/zumbeta"));
    } else {
        QVERIFY(dir.mkpath("cache/zumbeta"));
        QVERIFY(chown(QFile::encodeName(cacheHome + "/zumbeta").constData(), 65534, 65534) == 0);
    }
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cacheHome));
    // That namespace is shared by the whole machine: a name of this test run's own.
    const QString name = QStringLiteral("zumbeta-test-%1").arg(getpid());
    const QRegularExpression explained("^No private folder to keep one copy running \\(.+\\)");
    QTest::ignoreMessage(QtWarningMsg, explained);
    InstanceGuard first(name);
    QSignalSpy alerts(&first, &InstanceGuard::alertRequested);
    QVERIFY(first.acquire());
    QTest::ignoreMessage(QtWarningMsg, explained);
    InstanceGuard later(name);
    QVERIFY(!later.acquire());
    later.alertRunningCopy();
    QTRY_COMPARE(alerts.size(), 1);
    QVERIFY(QDir(dir.filePath("elsewhere")).isEmpty());
    qunsetenv("XDG_CACHE_HOME");
}

// A cleaner took this copy's socket file and something else now listens under its name: that
// one stays when this copy ends.
void TestLinuxServices::exitLeavesAnotherCopysSocket()
{
    const QString path = runtimePath("zumbeta.socket");
    {
        InstanceGuard guard("zumbeta");
        QVERIFY(guard.acquire());
        QVERIFY(QFile::remove(path));
        const int other = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, QFile::encodeName(path).constData());
        QCOMPARE(bind(other, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        close(other);
    }
    QVERIFY(QFileInfo::exists(path));
}

// With no descriptor left, a pending connection cannot be taken: the listener waits a moment
// instead of waking again at once, and takes it once a descriptor is free.
void TestLinuxServices::fullDescriptorTablePausesTheListener()
{
    InstanceGuard guard("zumbeta");
    QSignalSpy alerts(&guard, &InstanceGuard::alertRequested);
    QVERIFY(guard.acquire());
    auto* notifier = guard.findChild<QSocketNotifier*>();
    QVERIFY(notifier);
    int wakeUps = 0;
    connect(notifier, &QSocketNotifier::activated, this, [&wakeUps] { ++wakeUps; });

    rlimit limits{};
    QCOMPARE(getrlimit(RLIMIT_NOFILE, &limits), 0);
    SocketClient client(runtimePath("zumbeta.socket"));
    QVERIFY(client.isConnected());
    QVERIFY(client.write("ALERT\n"));
    // The lowest free descriptor is the next one handed out: from there on, none is.
    const int lowestFree = dup(0);
    close(lowestFree);
    rlimit full = limits;
    full.rlim_cur = rlim_t(lowestFree);
    QTest::ignoreMessage(QtWarningMsg, "no descriptor left to take a later copy's request");
    QCOMPARE(setrlimit(RLIMIT_NOFILE, &full), 0);
    QTest::qWait(500);
    QCOMPARE(setrlimit(RLIMIT_NOFILE, &limits), 0);
    // Spinning would have woken it many thousand times; a pause of 100 ms between tries, a few.
    QVERIFY2(wakeUps >= 1 && wakeUps <= 10, qPrintable(QString::number(wakeUps)));
    QCOMPARE(alerts.size(), 0);
    QTRY_COMPARE(alerts.size(), 1);
}

// Started with ZUMBETA_ENDING_CHILD set, this program prints each ending signal it is asked to
// end by, for endingSignalEndsThroughTheEventLoop: "quit" then ends its event loop, "slow" keeps
// running as a program taking long to end, "nohup" was started ignoring hang-ups, "speaker" has
// a long note sounding on a PC speaker (a file) when the signal comes.
int endingSignalsChild(int argc, char** argv)
{
    const QByteArray mode = qgetenv("ZUMBETA_ENDING_CHILD");
    if (mode == "nohup")
        std::signal(SIGHUP, SIG_IGN);
    QCoreApplication application(argc, argv);
    EndingSignals ending;
    QObject::connect(&ending, &EndingSignals::endRequested, &application, [&](int signal) {
        std::printf("asked to end by %d\n", signal);
        std::fflush(stdout);
        if (mode != "slow")
            QCoreApplication::quit();
    });
    if (mode == "speaker") {
        // Opened after the ending signals, as the program opens it.
        const int device = open(qgetenv("ZUMBETA_ENDING_SPEAKER").constData(),
                                O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        auto* speaker = new PcSpeakerTone(device);
        std::thread([speaker] { speaker->play(440, 60000); }).detach();
        while (QFile(qgetenv("ZUMBETA_ENDING_SPEAKER")).size() == 0)
            QThread::msleep(10);
    }
    QTimer::singleShot(0, [] {
        std::puts("ready");
        std::fflush(stdout);
    });
    const int status = QCoreApplication::exec();
    // The note's thread still sleeps: leave without waiting for it.
    std::fflush(stdout);
    _exit(status);
}

void TestLinuxServices::activationWaitsOnlyForAWindowJustShown_data()
{
    using WindowActivation::Surface;
    QTest::addColumn<Surface>("surface");
    QTest::addColumn<bool>("exposed");
    QTest::addColumn<bool>("atOnce");
    QTest::newRow("shown in front") << Surface::Mapped << true << true;
    // Minimised, or covered where the compositor stops its frames: never exposed again until
    // it is activated.
    QTest::newRow("minimised or covered") << Surface::Mapped << false << true;
    QTest::newRow("just shown, not mapped yet") << Surface::JustShown << false << false;
    QTest::newRow("just shown and mapped") << Surface::JustShown << true << true;
}

void TestLinuxServices::activationWaitsOnlyForAWindowJustShown()
{
    QFETCH(WindowActivation::Surface, surface);
    QFETCH(bool, exposed);
    QFETCH(bool, atOnce);
    QCOMPARE(WindowActivation::asksAtOnce(surface, exposed), atOnce);
}

int threadCount()
{
    return static_cast<int>(QDir(QStringLiteral("/proc/self/task"))
                                .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                                .size());
}

std::shared_ptr<DesktopSound> soundOutput()
{
    return std::make_shared<DesktopSound>(
        PulseClient::Identity{QStringLiteral("Zumbeta"), QStringLiteral("zumbeta"), {}});
}

bool alsaLibraryMapped()
{
    return dlopen("libasound.so.2", RTLD_LAZY | RTLD_NOLOAD) != nullptr;
}

// The threads the sound services added, and whether ALSA's library is mapped.
void printSoundHoldings(const char* moment, int threadsBefore)
{
    std::printf("%s: %d threads more, library %s\n", moment, threadCount() - threadsBefore,
                alsaLibraryMapped() ? "loaded" : "not loaded");
}

// The child of soundServicesWaitForTheFirstSound.
int firstSoundChild()
{
    const int threadsBefore = threadCount();
    const auto output = soundOutput();
    SquareWaveTone soundCard(output);
    SoundFilePlayer files(output);
    printSoundHoldings("idle", threadsBefore);
    // Long enough that a worker slow to start on a busy machine still takes the note in its time
    // (a note taken after its end is dropped unplayed); the library may come just after it.
    soundCard.play(440, 1000);
    for (int waited = 0; waited < 1000 && !alsaLibraryMapped(); ++waited)
        QThread::msleep(10);
    printSoundHoldings("played", threadsBefore);
    return 0;
}

// The child of withoutAServerTheToneFindsAnAlsaDevice: two notes, told apart in its log.
int alsaDeviceChild()
{
    SquareWaveTone soundCard(soundOutput());
    soundCard.play(440, 100);
    std::fputs("second note\n", stderr);
    std::fflush(stderr);
    soundCard.play(440, 100);
    return 0;
}

// Started with ZUMBETA_GUARD_CHILD set, this program is one copy for copiesStartedTogetherLeaveOne:
// it takes the guard when its parent says go and holds it long enough for the others to try.
// Started with ZUMBETA_TONE_CHILD set, it sounds a long note into that file for
// endingSignalSwitchesTheSpeakerOff.
// Started with ZUMBETA_FIRST_SOUND_CHILD set, it tells what the sound services hold before and
// after their first note.
// With ZUMBETA_LONG_NOTE_CHILD set, it plays the longest note for longestNoteIsMadeInBlocks.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsSet("ZUMBETA_LONG_NOTE_CHILD")) {
        SquareWaveTone soundCard(soundOutput());
        soundCard.play(440, 0xFFFFFFFF);
        return 1;
    }
    if (qEnvironmentVariableIsSet("ZUMBETA_FIRST_SOUND_CHILD"))
        return firstSoundChild();
    if (qEnvironmentVariableIsSet("ZUMBETA_ALSA_DEVICE_CHILD"))
        return alsaDeviceChild();
    if (qEnvironmentVariableIsSet("ZUMBETA_TONE_CHILD")) {
        if (qEnvironmentVariableIsSet("ZUMBETA_TONE_CHILD_HANDLER")) {
            struct sigaction own = {};
            own.sa_handler = [](int) { _exit(3); };
            sigaction(SIGTERM, &own, nullptr);
        }
        const int device =
            open(qgetenv("ZUMBETA_TONE_CHILD").constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        PcSpeakerTone speaker(device);
        speaker.play(440, 60000);
        return 1;
    }
    if (qEnvironmentVariableIsSet("ZUMBETA_ENDING_CHILD"))
        return endingSignalsChild(argc, argv);
    if (qEnvironmentVariableIsSet("ZUMBETA_GUARD_CHILD")) {
        QCoreApplication application(argc, argv);
        InstanceGuard guard("zumbeta");
        std::puts("ready");
        std::fflush(stdout);
        char go[8];
        if (!std::fgets(go, sizeof go, stdin))
            return 1;
        std::puts(guard.acquire() ? "first" : "later");
        std::fflush(stdout);
        QThread::msleep(1500);
        return 0;
    }
    QApplication application(argc, argv);
    TestLinuxServices test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "test_linux_services.moc"
