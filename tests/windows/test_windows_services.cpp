// The Windows services in-process, under Wine: the single-instance lock and its message, the
// calls around the notification icon's menu, the icon mask and the open dialog's flags.

#include "forms/Application.h"
#include "platform/Platform.h"
#include "platform/windows/InstanceGuard.h"
#include "platform/windows/ShellNotifyArea.h"
#include "platform/windows/Win32Calls.h"
#include "tests/fakes/FakePlatform.h"
#include "tray/WTaskBar.h"

#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QSignalSpy>
#include <QStyle>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <memory>

namespace {

constexpr std::uint32_t OFN_NOCHANGEDIR_FLAG = 0x00000008;
constexpr unsigned WM_NULL_MESSAGE = 0x0000;

// Keeps the order of the calls around the icon's menu, and whether the menu showed between them.
class RecordingNotifyArea final : public NotifyArea {
public:
    BOOL Shell_NotifyIcon(DWORD, const NOTIFYICONDATA&) override { return TRUE; }
    bool isAvailable() const override { return true; }
    BOOL FlashWindowEx(const FLASHWINFO&) override { return TRUE; }
    void trayMenuOpening(QWidget&) override { calls << QStringLiteral("opening"); }
    void trayMenuClosed() override { calls << QStringLiteral("closed"); }

    QStringList calls;
};

} // namespace

class TestWindowsServices : public QObject {
    Q_OBJECT
private slots:
    void firstCopyTakesTheLockAndLaterOnesDoNot();
    void lockIsFreedWithTheRunningCopy();
    void laterCopyAsksTheRunningOneToAlert();
    void trayMenuIsOpenedBetweenTheForegroundCallAndThePostedMessage();
    void shellWindowLeavesTheForegroundToTheMenuAndGetsAMessageAfterIt();
    void iconMaskHasDefinedBits_data();
    void iconMaskHasDefinedBits();
    void openDialogKeepsTheWorkingFolder();
    void styleGoesWithTheApplicationObject();
    void iconIsAddedAgainWhenTheShellSaysItRestarted();
    void updateOfAnIconGoneBehindTheProgramsBackAddsItAgain();
    void refusedIconMakesTheAreaMissingUntilItIsAdded();
};

void TestWindowsServices::firstCopyTakesTheLockAndLaterOnesDoNot()
{
    InstanceGuard first(QStringLiteral("ZumbetaTestLock"));
    InstanceGuard second(QStringLiteral("ZumbetaTestLock"));
    InstanceGuard other(QStringLiteral("ZumbetaTestOther"));
    QVERIFY(first.acquire());
    QVERIFY(!second.acquire());
    QVERIFY(other.acquire());
}

void TestWindowsServices::lockIsFreedWithTheRunningCopy()
{
    {
        InstanceGuard first(QStringLiteral("ZumbetaTestFreed"));
        QVERIFY(first.acquire());
    }
    InstanceGuard next(QStringLiteral("ZumbetaTestFreed"));
    QVERIFY(next.acquire());
}

void TestWindowsServices::laterCopyAsksTheRunningOneToAlert()
{
    InstanceGuard running(QStringLiteral("ZumbetaTestAlert"));
    QVERIFY(running.acquire());
    QSignalSpy alerts(&running, &InstanceGuard::alertRequested);
    InstanceGuard later(QStringLiteral("ZumbetaTestAlert"));
    QVERIFY(!later.acquire());
    later.alertRunningCopy();
    // Raised from the event loop, once.
    QCOMPARE(alerts.size(), 0);
    QVERIFY(alerts.wait(5000));
    QTest::qWait(100);
    QCOMPARE(alerts.size(), 1);
}

void TestWindowsServices::trayMenuIsOpenedBetweenTheForegroundCallAndThePostedMessage()
{
    FakePlatform fake;
    RecordingNotifyArea area;
    Platform platform{fake.clock,     fake.kernel,     fake.ports,   fake.events, fake.multimedia,
                      fake.shell,     fake.power,      fake.dialogs, area,        fake.sleepGuard,
                      fake.wakeTimer, fake.soundOutput};
    QWidget owner;
    QMenu menu;
    menu.addAction(QStringLiteral("Salir"));
    TWinTaskbar taskbar(&owner, platform);
    taskbar.setPopUpMenu(&menu);
    QTimer closer;
    closer.setInterval(20);
    QObject::connect(&closer, &QTimer::timeout, &menu, [&] {
        if (!menu.isVisible())
            return;
        area.calls << QStringLiteral("menu shown");
        menu.close();
    });
    closer.start();
    SendMessage(taskbar.Handle(), WM_TASKBARNOTIFY, 0, WM_RBUTTONDOWN);
    closer.stop();
    QCOMPARE(area.calls, (QStringList{"opening", "menu shown", "closed"}));
}

void TestWindowsServices::shellWindowLeavesTheForegroundToTheMenuAndGetsAMessageAfterIt()
{
    ShellNotifyArea area;
    QVERIFY(area.shellWindow());
    // Nothing waits for the window before the menu closes.
    while (win32::peekMessage(area.shellWindow(), WM_NULL_MESSAGE)) {
    }
    QMenu menu;
    void* const before = win32::foregroundWindow();
    area.trayMenuOpening(menu);
    // The hidden window, no Qt window, would take the focus from Qt, which closes its popup at
    // once; the menu's own window takes the foreground once it shows (the Wine case of
    // test_windows_e2e, as this test's platform has no system windows).
    QCOMPARE(win32::foregroundWindow(), before);
    QVERIFY(win32::foregroundWindow() != area.shellWindow());
    QVERIFY(!win32::peekMessage(area.shellWindow(), WM_NULL_MESSAGE));
    area.trayMenuClosed();
    QVERIFY(win32::peekMessage(area.shellWindow(), WM_NULL_MESSAGE));
}

void TestWindowsServices::iconMaskHasDefinedBits_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("bytes");
    QTest::newRow("16 square") << 16 << 16 << 32;
    QTest::newRow("32 square") << 32 << 32 << 128;
    QTest::newRow("rows padded to words") << 17 << 3 << 12;
}

void TestWindowsServices::iconMaskHasDefinedBits()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, bytes);
    const std::vector<std::uint8_t> mask = win32::iconMaskBits(width, height);
    QCOMPARE(static_cast<int>(mask.size()), bytes);
    QVERIFY(std::all_of(mask.begin(), mask.end(), [](std::uint8_t bits) { return bits == 0; }));
    const std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height, 0xff336699u);
    void* icon = win32::createIcon(width, height, pixels.data());
    QVERIFY(icon);
    win32::destroyIcon(icon);
}

void TestWindowsServices::openDialogKeepsTheWorkingFolder()
{
    QVERIFY(win32::openFileNameFlags(false) & OFN_NOCHANGEDIR_FLAG);
    QVERIFY(win32::openFileNameFlags(true) & OFN_NOCHANGEDIR_FLAG);
}

void TestWindowsServices::styleGoesWithTheApplicationObject()
{
    FakePlatform fake;
    auto application = std::make_unique<TApplication>(fake.dialogs);
    application->setHintPause(4321);
    QCOMPARE(QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 4321);
    application.reset();
    // Not read from the freed object: the style that reads it went with it.
    QVERIFY(QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay) != 4321);
    QVERIFY(!QApplication::style()->inherits("QProxyStyle"));
}

namespace {

// A record as the tray component fills it, for an owner window of the test's.
NOTIFYICONDATA iconRecord(QObject* owner, const QIcon* icon)
{
    NOTIFYICONDATA data;
    data.cbSize = 88;
    data.hWnd = owner;
    data.uID = 0;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = WM_USER + 123;
    data.hIcon = icon;
    data.szTip[0] = u'Z';
    return data;
}

QIcon filledIcon(Qt::GlobalColor colour)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(colour);
    return QIcon(pixmap);
}

// Whether the shell holds the area's icon: only an icon that is there can be modified.
bool shellHoldsIcon(const ShellNotifyArea& area)
{
    win32::NotifyIconRecord record;
    record.window = area.shellWindow();
    record.id = 0;
    return win32::shellNotifyIcon(NIM_MODIFY, record);
}

void takeIconAway(const ShellNotifyArea& area)
{
    win32::NotifyIconRecord record;
    record.window = area.shellWindow();
    record.id = 0;
    win32::shellNotifyIcon(NIM_DELETE, record);
}

void noReceive(void*, unsigned, std::uintptr_t, std::intptr_t) {}

} // namespace

void TestWindowsServices::iconIsAddedAgainWhenTheShellSaysItRestarted()
{
    if (!win32::notificationAreaPresent())
        QSKIP("no shell notification area in this session");
    ShellNotifyArea area;
    QObject owner;
    const QIcon icon = filledIcon(Qt::red);
    QVERIFY(area.Shell_NotifyIcon(NIM_ADD, iconRecord(&owner, &icon)));
    QVERIFY(shellHoldsIcon(area));
    takeIconAway(area);
    QVERIFY(!shellHoldsIcon(area));
    // What a new Explorer broadcasts to every top-level window.
    win32::postMessage(area.shellWindow(), win32::registerWindowMessage(L"TaskbarCreated"), 0, 0);
    QTRY_VERIFY(shellHoldsIcon(area));
    QVERIFY(area.isAvailable());
    QVERIFY(area.Shell_NotifyIcon(NIM_DELETE, iconRecord(&owner, nullptr)));
    QVERIFY(!shellHoldsIcon(area));
}

void TestWindowsServices::updateOfAnIconGoneBehindTheProgramsBackAddsItAgain()
{
    if (!win32::notificationAreaPresent())
        QSKIP("no shell notification area in this session");
    ShellNotifyArea area;
    QObject owner;
    const QIcon first = filledIcon(Qt::red);
    const QIcon second = filledIcon(Qt::blue);
    QVERIFY(area.Shell_NotifyIcon(NIM_ADD, iconRecord(&owner, &first)));
    takeIconAway(area);
    // The blink's next picture.
    QVERIFY(area.Shell_NotifyIcon(NIM_MODIFY, iconRecord(&owner, &second)));
    QVERIFY(shellHoldsIcon(area));
    QVERIFY(area.Shell_NotifyIcon(NIM_DELETE, iconRecord(&owner, nullptr)));
}

void TestWindowsServices::refusedIconMakesTheAreaMissingUntilItIsAdded()
{
    if (!win32::notificationAreaPresent())
        QSKIP("no shell notification area in this session");
    ShellNotifyArea area;
    QObject owner;
    const QIcon icon = filledIcon(Qt::red);
    QVERIFY(area.isAvailable());
    // A shell window that answers every request with "no", found before the real one.
    void* refusing = win32::createMessageWindow(L"Shell_TrayWnd", noReceive, nullptr);
    QVERIFY(refusing);
    QVERIFY(!area.Shell_NotifyIcon(NIM_ADD, iconRecord(&owner, &icon)));
    QVERIFY(!area.isAvailable());
    win32::destroyWindow(refusing);
    // The shell is back: the next update adds the icon, and the area is there again.
    QVERIFY(area.Shell_NotifyIcon(NIM_MODIFY, iconRecord(&owner, &icon)));
    QVERIFY(area.isAvailable());
    QVERIFY(shellHoldsIcon(area));
    QVERIFY(area.Shell_NotifyIcon(NIM_DELETE, iconRecord(&owner, nullptr)));
}

QTEST_MAIN(TestWindowsServices)
#include "test_windows_services.moc"
