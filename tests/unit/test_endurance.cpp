#include "forms/Convert.h"
#include "tests/fakes/FakeProgram.h"

#include <QApplication>
#include <QComboBox>
#include <QRadioButton>
#include <QTest>

using Note = FakeKernel::Note;

namespace {

// The main window's timers on simulated time: the wall clock moves in half-second steps and every
// enabled timer expires on each multiple of its interval, as the window-message timers would.
class SimulatedTime {
public:
    explicit SimulatedTime(FakeProgram& program) : m_program(program) {}

    QTime now() const { return m_program.fake.clock.now; }

    // Runs for `seconds`; `onStep` may move the wall clock or answer the alarm between steps.
    void run(int seconds, const std::function<void()>& onStep = {})
    {
        TForm1& form1 = *m_program.form1;
        for (int step = 0; step < seconds * 1000 / StepMs; ++step) {
            m_elapsedMs += StepMs;
            m_program.fake.clock.now = now().addMSecs(StepMs);
            for (TTimer* timer : {form1.Timer1, form1.TimerLoop, form1.TimerBlinkIcono}) {
                if (timer->Enabled() && m_elapsedMs % timer->Interval() == 0)
                    timer->Tick();
            }
            if (onStep)
                onStep();
        }
    }

private:
    static constexpr int StepMs = 500;
    FakeProgram& m_program;
    qint64 m_elapsedMs = 0;
};

// Each firing shows the reminder exactly once, so the reminders count the firings.
void remindOnFiring(FakeProgram& program, bool loop)
{
    program.form3->RadioButtonMsg->setChecked(true);
    program.form3->AlarmMessage = QStringLiteral("Despierta");
    program.form3->CheckBoxLoop->setChecked(loop);
    program.form3->CheckBoxWav->setChecked(true);
}

int objectCount(const FakeProgram& program)
{
    return static_cast<int>(program.form1->findChildren<QObject*>().size() +
                            QApplication::topLevelWidgets().size());
}

// After an answer only the clock runs.
bool onlyTheClockRuns(const TForm1& form1)
{
    return form1.Timer1->Enabled() && !form1.TimerLoop->Enabled() &&
           !form1.TimerBlinkIcono->Enabled() && !form1.TimerINI->Enabled();
}

} // namespace

class TestEndurance : public QObject {
    Q_OBJECT
private slots:
    void weekOfHourlyAlarms_data();
    void weekOfHourlyAlarms();
    void clockJumpsWhileArmed_data();
    void clockJumpsWhileArmed();
    void tickCounterWrapsDuringMelody_data();
    void tickCounterWrapsDuringMelody();
};

void TestEndurance::weekOfHourlyAlarms_data()
{
    QTest::addColumn<bool>("loop");
    QTest::newRow("single") << false;
    QTest::newRow("loop") << true;
}

// Every hour of a week: hidden and armed for half past, fired, answered from the tray 20 s later.
void TestEndurance::weekOfHourlyAlarms()
{
    QFETCH(bool, loop);
    FakeProgram program({}, QTime(0, 0));
    TForm1& form1 = *program.form1;
    auto& fake = program.fake;
    remindOnFiring(program, loop);
    SimulatedTime time(program);
    int objectsAfterFirstCycle = 0;

    for (int hour = 0; hour < 7 * 24; ++hour) {
        QCOMPARE(time.now(), QTime(hour % 24, 0));
        form1.Ocultar->trigger();
        QVERIFY(!form1.isVisible());
        program.armFor(TimeText(hour % 24, 30));

        time.run(30 * 60 + 20);
        QCOMPARE(fake.dialogs.messageBoxes.size(), size_t{1});
        QCOMPARE(fake.dialogs.messageBoxes.front().text, QStringLiteral("Despierta"));
        QCOMPARE(form1.TimerLoop->Enabled(), loop);
        QCOMPARE(form1.CheckBox1->isChecked(), loop);
        QVERIFY(form1.TimerBlinkIcono->Enabled());
        QVERIFY(!fake.kernel.notes.empty());
        QVERIFY(
            fake.log.calls.contains(QStringLiteral("sndPlaySound sonido.wav %1").arg(SND_ASYNC)));

        form1.WinTaskbarClick();
        QVERIFY(form1.isVisible());
        QVERIFY(!form1.CheckBox1->isChecked());
        QVERIFY(onlyTheClockRuns(form1));
        fake.kernel.notes.clear();
        fake.log.calls.clear();

        time.run(29 * 60 + 40);
        QCOMPARE(fake.dialogs.messageBoxes.size(), size_t{1}); // the rest of the hour is quiet
        QVERIFY(fake.kernel.notes.empty());
        QVERIFY(onlyTheClockRuns(form1));
        fake.dialogs.messageBoxes.clear();

        if (hour == 0)
            objectsAfterFirstCycle = objectCount(program);
        QCOMPARE(objectCount(program), objectsAfterFirstCycle);
    }
    QVERIFY(fake.power.exitRequests.empty());
    QVERIFY(fake.shell.requests.empty());
}

void TestEndurance::clockJumpsWhileArmed_data()
{
    QTest::addColumn<bool>("loop");
    QTest::addColumn<QTime>("armedAt");
    QTest::addColumn<QTime>("alarm");
    QTest::addColumn<QTime>("jumpAt");
    QTest::addColumn<QTime>("jumpTo");
    QTest::addColumn<QList<QTime>>("firings"); // wall-clock minutes of the firings in a day

    const QTime armed(7, 0);
    const QTime half(7, 30);
    QTest::newRow("back an hour before the alarm")
        << false << armed << half << QTime(7, 10) << QTime(6, 10) << QList<QTime>{half};
    QTest::newRow("back an hour after a single shot")
        << false << armed << half << QTime(7, 40) << QTime(6, 40) << QList<QTime>{half};
    QTest::newRow("back an hour while looping")
        << true << armed << half << QTime(7, 30, 10) << QTime(6, 30, 10) << QList<QTime>{half};
    QTest::newRow("back an hour after the loop's answer")
        << true << armed << half << QTime(7, 40) << QTime(6, 40) << QList<QTime>{half};
    QTest::newRow("forward an hour before the alarm")
        << false << armed << QTime(8, 30) << QTime(7, 10) << QTime(8, 10)
        << QList<QTime>{QTime(8, 30)};
    // The check matches the minute itself: a skipped minute comes round again the next day.
    QTest::newRow("forward an hour over the alarm")
        << true << armed << half << QTime(7, 20) << QTime(8, 20) << QList<QTime>{half};
    QTest::newRow("across midnight") << true << QTime(23, 50) << QTime(0, 10) << QTime(23, 55)
                                     << QTime(23, 55) << QList<QTime>{QTime(0, 10)};
    QTest::newRow("forward across midnight")
        << false << QTime(23, 50) << QTime(0, 10) << QTime(23, 55) << QTime(0, 5)
        << QList<QTime>{QTime(0, 10)};
    QTest::newRow("back across midnight after the shot")
        << false << QTime(23, 50) << QTime(0, 10) << QTime(0, 15) << QTime(23, 15)
        << QList<QTime>{QTime(0, 10)};
}

// A day and an hour after arming, with one jump of the wall clock; every firing is answered
// from the tray 20 s after it starts.
void TestEndurance::clockJumpsWhileArmed()
{
    QFETCH(bool, loop);
    QFETCH(QTime, armedAt);
    QFETCH(QTime, alarm);
    QFETCH(QTime, jumpAt);
    QFETCH(QTime, jumpTo);
    QFETCH(QList<QTime>, firings);

    FakeProgram program({}, armedAt);
    TForm1& form1 = *program.form1;
    remindOnFiring(program, loop);
    program.armFor(TimeText(alarm.hour(), alarm.minute()));
    SimulatedTime time(program);

    QList<QTime> fired;
    bool jumped = false;
    int answerIn = -1; // steps until the answer
    time.run(25 * 3600, [&] {
        if (!jumped && time.now() == jumpAt) {
            jumped = true;
            program.fake.clock.now = jumpTo;
        }
        auto& boxes = program.fake.dialogs.messageBoxes;
        if (!boxes.empty()) {
            fired << QTime(time.now().hour(), time.now().minute());
            boxes.clear();
            answerIn = 40;
        }
        if (answerIn >= 0 && answerIn-- == 0)
            form1.WinTaskbarClick();
    });

    QVERIFY(jumped);
    QCOMPARE(fired, firings);
    QVERIFY(onlyTheClockRuns(form1));
    QVERIFY(!form1.CheckBox1->isChecked());
}

void TestEndurance::tickCounterWrapsDuringMelody_data()
{
    QTest::addColumn<bool>("loop");
    QTest::newRow("single") << false;
    QTest::newRow("loop") << true;
}

// "Oficial" fired 1.5 s before the millisecond counter wraps keeps every note and rest whole.
void TestEndurance::tickCounterWrapsDuringMelody()
{
    QFETCH(bool, loop);
    FakeProgram program;
    auto& kernel = program.fake.kernel;
    program.form3->CheckBoxLoop->setChecked(loop);
    program.form3->ComboBox1->setCurrentText(QStringLiteral("Oficial"));
    program.form3->ComboBox1Change();
    program.armFor(QStringLiteral("7:5"));
    kernel.ticks = 0xFFFFFFFFu - 1500;
    const DWORD start = kernel.ticks;

    program.tickAt(QTime(7, 5, 1));

    const std::vector<Note> oficial{{196, 200}, {196, 200}, {196, 200}, {165, 700},
                                    {261, 200}, {261, 200}, {261, 200}, {131, 700}};
    QCOMPARE(kernel.notes, oficial);
    QVERIFY(kernel.ticks < start); // wrapped
    QCOMPARE(static_cast<DWORD>(kernel.ticks - start), DWORD{3000});
    QCOMPARE(program.form1->TimerLoop->Enabled(), loop);
}

QTEST_MAIN(TestEndurance)
#include "test_endurance.moc"
