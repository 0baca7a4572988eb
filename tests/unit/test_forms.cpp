#include "forms/Application.h"
#include "forms/Convert.h"
#include "forms/Timer.h"
#include "tests/fakes/FakePlatform.h"
#include "tests/fakes/TimerProbe.h"

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QTest>

class TestForms : public QObject {
    Q_OBJECT
private slots:
    void enablingARunningTimerKeepsItsPhase();
    void enablingAStoppedTimerStartsAFreshInterval();
    void wallClockTimerAimsAtTheNextBoundary_data();
    void wallClockTimerAimsAtTheNextBoundary();
    void wallClockTimerPhaseKeptOrSetAgain();
    void earlyTickWaitsForItsBoundary_data();
    void earlyTickWaitsForItsBoundary();
    void handlerErrorGoesToTheReport();
    void timerUnderItsOwnNestedLoop_data();
    void timerUnderItsOwnNestedLoop();
    void timeText();
    void strToTime_data();
    void strToTime();
    void reportText_data();
    void reportText();
    void oneErrorReportAtATime();
};

namespace {

// What is left of the timer's running interval, as its event dispatcher counts it; -1 when stopped.
int remainingMs(TTimer& timer)
{
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    const QList<QAbstractEventDispatcher::TimerInfo> timers = dispatcher->registeredTimers(&timer);
    return timers.isEmpty() ? -1 : dispatcher->remainingTime(timers.constFirst().timerId);
}

} // namespace

// Both cases compare the timer's remaining time just before and after the call, so no bound on
// how long the machine takes enters them.
void TestForms::enablingARunningTimerKeepsItsPhase()
{
    TTimer timer(nullptr, 300);
    QTest::qWait(150);
    const int before = remainingMs(timer);
    QVERIFY(before >= 0);
    timer.setEnabled(true); // already running: no restart
    timer.rephase();        // nor for a timer that follows no wall clock
    const int after = remainingMs(timer);
    QVERIFY2(after >= 0 && after <= before,
             qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(after)));
}

void TestForms::enablingAStoppedTimerStartsAFreshInterval()
{
    TTimer timer(nullptr, 300, false);
    int fired = 0;
    timer.OnTimer = [&] { ++fired; };
    QCOMPARE(remainingMs(timer), -1);
    timer.setEnabled(true);
    QVERIFY(remainingMs(timer) > 150);
    QTRY_COMPARE_WITH_TIMEOUT(fired, 1, 2000);
    timer.setEnabled(false);
    QCOMPARE(remainingMs(timer), -1);
    QTest::qWait(400);
    QCOMPARE(fired, 1);
}

void TestForms::wallClockTimerAimsAtTheNextBoundary_data()
{
    QTest::addColumn<int>("interval");
    QTest::addColumn<QTime>("now");
    QTest::addColumn<int>("startedFor");

    QTest::newRow("10:00:02.500 lands on :04") << 4000 << QTime(10, 0, 2, 500) << 1508;
    QTest::newRow("on a boundary: the next one") << 4000 << QTime(10, 0, 4) << 4008;
    QTest::newRow("just after a boundary") << 4000 << QTime(10, 0, 4, 5) << 4003;
    QTest::newRow(":56 to the next minute") << 4000 << QTime(10, 0, 56) << 4008;
    QTest::newRow("the minute's last millisecond") << 4000 << QTime(10, 0, 59, 999) << 9;
    QTest::newRow("across midnight") << 4000 << QTime(23, 59, 58) << 2008;
    QTest::newRow("7 s: the last stretch ends at the minute") << 7000 << QTime(10, 0, 57) << 3008;
    QTest::newRow("a short interval") << 5 << QTime(10, 0) << 13;
}

// The registration the dispatcher holds is what the timer asked for, whatever the machine's speed.
void TestForms::wallClockTimerAimsAtTheNextBoundary()
{
    QFETCH(int, interval);
    QFETCH(QTime, now);
    QFETCH(int, startedFor);

    FakeClock clock;
    clock.now = now;
    TTimer timer(nullptr, interval, false);
    timer.followWallClock(clock);
    QVERIFY(!timerRegistration(timer));
    timer.setEnabled(true);
    const auto started = timerRegistration(timer);
    QVERIFY(started);
    QCOMPARE(started->interval, startedFor);
    QCOMPARE(started->timerType, Qt::PreciseTimer);
    QCOMPARE(timer.Interval(), interval);
}

void TestForms::wallClockTimerPhaseKeptOrSetAgain()
{
    FakeClock clock;
    clock.now = QTime(10, 0, 2, 500);
    TTimer timer(nullptr, 4000);
    timer.followWallClock(clock);
    QCOMPARE(timerRegistration(timer)->interval, 1508);

    clock.now = QTime(10, 0, 3);
    timer.setEnabled(true); // running: keeps its phase
    QCOMPARE(timerRegistration(timer)->interval, 1508);
    timer.rephase(); // the clock stepped forward
    QCOMPARE(timerRegistration(timer)->interval, 1008);
    clock.now = QTime(9, 59, 58, 100);
    timer.rephase(); // and back
    QCOMPARE(timerRegistration(timer)->interval, 1908);
    timer.setInterval(500); // a new interval takes the phase too
    QCOMPARE(timerRegistration(timer)->interval, 408);
    timer.setEnabled(false);
    timer.rephase(); // a stopped timer stays stopped
    QVERIFY(!timerRegistration(timer));

    TTimer plain(nullptr, 4000);
    QCOMPARE(timerRegistration(plain)->timerType, Qt::CoarseTimer);
}

void TestForms::earlyTickWaitsForItsBoundary_data()
{
    QTest::addColumn<QList<QTime>>("readings"); // what the clock reads at each expiry
    QTest::addColumn<QList<bool>>("ticked");
    QTest::addColumn<QList<int>>("next"); // what each expiry starts the timer for

    const QTime boundary(10, 0, 4);
    QTest::newRow("aimed after its boundary")
        << QList<QTime>{boundary.addMSecs(8)} << QList<bool>{true} << QList<int>{4000};
    QTest::newRow("early by less than the margin")
        << QList<QTime>{boundary.addMSecs(2)} << QList<bool>{true} << QList<int>{4006};
    QTest::newRow("before its boundary: it waits")
        << QList<QTime>{boundary.addMSecs(-5), boundary.addMSecs(8)} << QList<bool>{false, true}
        << QList<int>{13, 4000};
    QTest::newRow("before the minute: not the minute before")
        << QList<QTime>{QTime(10, 0, 59, 990), QTime(10, 1, 0, 8)} << QList<bool>{false, true}
        << QList<int>{18, 4000};
    QTest::newRow("a clock standing still: it waits once")
        << QList<QTime>{boundary.addMSecs(-5), boundary.addMSecs(-5)} << QList<bool>{false, true}
        << QList<int>{13, 13};
    QTest::newRow("late for one boundary, well before the next")
        << QList<QTime>{QTime(10, 0, 7, 900)} << QList<bool>{true} << QList<int>{108};
    QTest::newRow("late enough to be early for the next")
        << QList<QTime>{QTime(10, 0, 7, 960), QTime(10, 0, 8, 8)} << QList<bool>{false, true}
        << QList<int>{48, 4000};
}

// The real event loop delivers the expiries; only what the clock reads at each is set.
void TestForms::earlyTickWaitsForItsBoundary()
{
    QFETCH(QList<QTime>, readings);
    QFETCH(QList<bool>, ticked);
    QFETCH(QList<int>, next);

    FakeClock clock;
    clock.now = readings.constFirst().addMSecs(-10);
    TTimer timer(nullptr, 4000, false);
    timer.followWallClock(clock);
    QList<bool> seenTicked;
    QList<int> seenNext;
    ExpiryWatch watch(timer, [&] {
        if (!seenTicked.isEmpty())
            seenNext << timerRegistration(timer)->interval;
        clock.now = readings.at(std::min(seenTicked.size(), readings.size() - 1));
        seenTicked << false;
    });
    timer.OnTimer = [&] {
        seenTicked.back() = true;
        if (seenTicked.size() >= readings.size()) {
            seenNext << timerRegistration(timer)->interval;
            timer.setEnabled(false);
        }
    };
    timer.setEnabled(true);
    QTRY_VERIFY_WITH_TIMEOUT(!timer.Enabled(), 5000);
    QCOMPARE(seenTicked, ticked);
    QCOMPARE(seenNext, next);
}

void TestForms::handlerErrorGoesToTheReport()
{
    TTimer timer(nullptr, 1);
    QString reported;
    timer.OnTimer = [&] {
        timer.setEnabled(false);
        StrToTime(QStringLiteral("???"));
    };
    timer.OnError = [&](const std::exception& error) {
        reported = QString::fromUtf8(error.what());
    };
    QTRY_COMPARE_WITH_TIMEOUT(reported, QStringLiteral("'???' is not a valid time"), 2000);
}

void TestForms::timerUnderItsOwnNestedLoop_data()
{
    QTest::addColumn<bool>("disabledByItsTick");
    QTest::addColumn<int>("ticksInside");
    QTest::newRow("running: it goes on firing") << false << 3;
    QTest::newRow("disabled by its tick: it fires once") << true << 0;
}

// The first tick waits in a nested loop, as a message box left open does; the real event loop
// alone decides which ticks come inside it.
void TestForms::timerUnderItsOwnNestedLoop()
{
    QFETCH(bool, disabledByItsTick);
    QFETCH(int, ticksInside);

    TTimer timer(nullptr, 5);
    bool waiting = false;
    int inside = 0;
    timer.OnTimer = [&] {
        if (waiting) {
            ++inside;
            return;
        }
        if (disabledByItsTick)
            timer.setEnabled(false);
        waiting = true;
        QElapsedTimer open;
        open.start();
        // Twenty intervals are enough for a stopped timer to show it fires again.
        waitInNestedLoop([&] { return inside >= ticksInside && open.elapsed() >= 100; });
        waiting = false;
        timer.setEnabled(false);
    };
    QTRY_VERIFY_WITH_TIMEOUT(!timer.Enabled(), 10000);
    if (disabledByItsTick)
        QCOMPARE(inside, 0);
    else
        QVERIFY2(inside >= ticksInside, qPrintable(QString::number(inside)));
}

void TestForms::timeText()
{
    QCOMPARE(TimeText(7, 5), QStringLiteral("7:5"));
    QCOMPARE(TimeText(0, 0), QStringLiteral("0:0"));
    QCOMPARE(TimeText(23, 59), QStringLiteral("23:59"));
}

void TestForms::strToTime_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("hour");
    QTest::addColumn<int>("minute");

    QTest::newRow("7:5") << "7:5" << true << 7 << 5;
    QTest::newRow("07:05") << "07:05" << true << 7 << 5;
    QTest::newRow("0:0") << "0:0" << true << 0 << 0;
    QTest::newRow("23:59") << "23:59" << true << 23 << 59;
    QTest::newRow("with seconds") << "7:5:30" << true << 7 << 5;
    QTest::newRow("blanks") << " 7 : 5 " << true << 7 << 5;
    QTest::newRow("unset") << "???" << false << 0 << 0;
    QTest::newRow("minute 60") << "10:60" << false << 0 << 0;
    QTest::newRow("minute 75") << "11:75" << false << 0 << 0;
    QTest::newRow("hour 24") << "24:0" << false << 0 << 0;
    QTest::newRow("no minute") << "7:" << false << 0 << 0;
    QTest::newRow("bare number") << "7" << false << 0 << 0;
    QTest::newRow("negative") << "-1:5" << false << 0 << 0;
    QTest::newRow("empty") << "" << false << 0 << 0;
}

void TestForms::strToTime()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(int, hour);
    QFETCH(int, minute);
    try {
        const QTime time = StrToTime(text);
        QVERIFY(valid);
        QCOMPARE(time.hour(), hour);
        QCOMPARE(time.minute(), minute);
    } catch (const EConvertError& error) {
        QVERIFY(!valid);
        QCOMPARE(QString::fromUtf8(error.what()),
                 QStringLiteral("'%1' is not a valid time").arg(text));
    }
}

void TestForms::reportText_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("ends in a quote") << "'???' is not a valid time"
                                     << "'???' is not a valid time.";
    QTest::newRow("ends in a period") << "Done."
                                      << "Done.";
    QTest::newRow("ends in a bang") << "Stop!"
                                    << "Stop!";
    QTest::newRow("empty") << ""
                           << "";
}

void TestForms::reportText()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(TApplication::reportText(message), shown);
}

void TestForms::oneErrorReportAtATime()
{
    FakePlatform fake;
    TApplication application(fake.dialogs);
    application.setTitle(QStringLiteral("Zumbeta"));
    const EConvertError error("'???' is not a valid time");
    fake.dialogs.whileMessageBoxOpen = [&] { application.ShowException(error); };
    application.ShowException(error);
    QCOMPARE(fake.dialogs.messageBoxes.size(), size_t{1});
    QCOMPARE(fake.dialogs.messageBoxes[0].text, QStringLiteral("'???' is not a valid time."));
    QCOMPARE(fake.dialogs.messageBoxes[0].caption, QStringLiteral("Zumbeta"));
    QCOMPARE(fake.dialogs.messageBoxes[0].type, MB_OK | MB_ICONERROR);
    fake.dialogs.whileMessageBoxOpen = nullptr;
    application.ShowException(error);
    QCOMPARE(fake.dialogs.messageBoxes.size(), size_t{2});
}

QTEST_MAIN(TestForms)
#include "test_forms.moc"
