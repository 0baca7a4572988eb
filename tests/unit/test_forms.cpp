#include "forms/Application.h"
#include "forms/Convert.h"
#include "forms/Timer.h"
#include "tests/fakes/FakePlatform.h"

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QTest>

class TestForms : public QObject {
    Q_OBJECT
private slots:
    void enablingARunningTimerKeepsItsPhase();
    void enablingAStoppedTimerStartsAFreshInterval();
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
