// The waitable timer of the Windows build, on the real system calls (run under Wine here).

#include "platform/windows/WaitableWakeTimer.h"

#include <QTest>
#include <cstdint>

// The broadcast any program may send when it has changed the clock.
extern "C" {
// Declared by hand with pointer-sized integers for the two parameters and the result, so it has to
// keep matching the system's own signature.
__declspec(dllimport) intptr_t __stdcall SendMessageW(void*, unsigned, uintptr_t, intptr_t);
}

namespace {

// These names are macros in <windows.h>; including that header above would break the definitions.
void* const HWND_BROADCAST = reinterpret_cast<void*>(0xffff);
constexpr unsigned WM_TIMECHANGE = 0x001E;
constexpr unsigned WM_POWERBROADCAST = 0x0218;
constexpr std::uintptr_t PBT_APMSUSPEND = 0x0004;
constexpr std::uintptr_t PBT_APMRESUMEAUTOMATIC = 0x0012;

} // namespace

class TestWindowsWake : public QObject {
    Q_OBJECT
private slots:
    void timerComesAtItsTime();
    void cancelledOrMovedTimerDoesNotCome();
    void executionStateIsTheThreads();
    void resumeAndClockChangesAreHeard_data();
    void resumeAndClockChangesAreHeard();
};

void TestWindowsWake::timerComesAtItsTime()
{
    WaitableWakeTimer timer;
    int changes = 0;
    timer.OnTimeChange = [&changes] { ++changes; };
    const QDateTime due = QDateTime::currentDateTime().addMSecs(600);
    timer.SetWaitableTimer(due);
    // Runs the event loop until the count is 1. The timer is due after 600 ms; the 10 s are only a
    // ceiling for a slow machine.
    QTRY_COMPARE_WITH_TIMEOUT(changes, 1, 10000);
    QVERIFY(QDateTime::currentDateTime() >= due);
    // Heard once, although the timer stays signalled.
    QTest::qWait(300);
    QCOMPARE(changes, 1);
}

void TestWindowsWake::cancelledOrMovedTimerDoesNotCome()
{
    WaitableWakeTimer timer;
    int changes = 0;
    timer.OnTimeChange = [&changes] { ++changes; };
    QVERIFY(timer.SetWaitableTimer(QDateTime::currentDateTime().addMSecs(300)));
    QVERIFY(timer.CancelWaitableTimer());
    // Waits 500 ms past the cancelled due time, so a timer still running would be counted.
    QTest::qWait(800);
    QCOMPARE(changes, 0);

    timer.SetWaitableTimer(QDateTime::currentDateTime().addMSecs(300));
    // Setting again must replace the first time: if the 300 ms one survived, the count would be 1
    // after the wait.
    timer.SetWaitableTimer(QDateTime::currentDateTime().addSecs(3600)); // moved an hour on
    QTest::qWait(800);
    QCOMPARE(changes, 0);
}

void TestWindowsWake::executionStateIsTheThreads()
{
    WaitableWakeTimer timer;
    timer.SetThreadExecutionState(ES_SYSTEM_REQUIRED | ES_CONTINUOUS);
    // Each call returns the state it replaces, so this one reads back the flags set above while
    // clearing the system request, and the next finds only ES_CONTINUOUS left.
    QCOMPARE(timer.SetThreadExecutionState(ES_CONTINUOUS), ES_SYSTEM_REQUIRED | ES_CONTINUOUS);
    QCOMPARE(timer.SetThreadExecutionState(ES_CONTINUOUS), ES_CONTINUOUS);
}

void TestWindowsWake::resumeAndClockChangesAreHeard_data()
{
    QTest::addColumn<unsigned>("message");
    QTest::addColumn<quintptr>("wParam");
    QTest::addColumn<int>("changes");
    QTest::newRow("clock changed") << WM_TIMECHANGE << quintptr(0) << 1;
    QTest::newRow("resumed unattended")
        << WM_POWERBROADCAST << quintptr(PBT_APMRESUMEAUTOMATIC) << 1;
    // Same message as the row above; only wParam tells sleep from resume.
    QTest::newRow("going to sleep") << WM_POWERBROADCAST << quintptr(PBT_APMSUSPEND) << 0;
}

void TestWindowsWake::resumeAndClockChangesAreHeard()
{
    QFETCH(unsigned, message);
    QFETCH(quintptr, wParam);
    QFETCH(int, changes);
    WaitableWakeTimer timer;
    int heard = 0;
    timer.OnTimeChange = [&heard] { ++heard; };
    // Returns once the top-level windows have handled the message. Message-only windows get no
    // broadcasts, so the timer has to listen through a top-level one.
    SendMessageW(HWND_BROADCAST, message, wParam, 0);
    QCoreApplication::processEvents();
    QCOMPARE(heard, changes);
}

QTEST_MAIN(TestWindowsWake)
#include "test_windows_wake.moc"
