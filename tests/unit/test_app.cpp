#include "app/Unit1.h"
#include "dialogs/FormCreditos.h"
#include "dialogs/Unit2.h"
#include "dialogs/Unit3.h"
#include "forms/Application.h"
#include "forms/Convert.h"
#include "forms/KeyboardAccess.h"
#include "forms/SkinMenu.h"
#include "forms/Timer.h"
#include "sound/BTOdeum.h"
#include "tests/fakes/FakePlatform.h"
#include "tests/fakes/FakeProgram.h"
#include "tests/fakes/TimerProbe.h"
#include "tray/WTaskBar.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <map>

using Note = FakeKernel::Note;

Q_DECLARE_METATYPE(SettingsDialogs)

namespace {

const std::vector<Note> Chime{{523, 80}, {698, 80}, {784, 80}, {1046, 80}};

} // namespace

class TestApp : public QObject {
    Q_OBJECT
private slots:
    void freshStart();
    void minutesArgument_data();
    void minutesArgument();
    void singleShotFiresOnceInItsMinute();
    void loopRepeatsUntilAnswered_data();
    void loopRepeatsUntilAnswered();
    void hiddenAtFiringBlinksUntilTrayClick();
    void invalidAlarmTimeIsReported();
    void clockGoesOnUnderAnOpenBox_data();
    void clockGoesOnUnderAnOpenBox();
    void beeperReadiedInTheMinuteBeforeTheAlarm_data();
    void beeperReadiedInTheMinuteBeforeTheAlarm();
    void actionDialogShownReadiesTheBeeper();
    void firingOrder_data();
    void firingOrder();
    void settingsChangedDuringTheMessageCount();
    void reminderMessage_data();
    void reminderMessage();
    void shutdownByFamily_data();
    void shutdownByFamily();
    void closeAfterwardsWithLoopEndsAfterFirstLoopTick();
    void silentFiringStillActs();
    void hidingShowsTheTrayIcon();
    void noNotificationAreaMinimisesInstead();
    void windowManagerCloseHidesAsOcultar_data();
    void windowManagerCloseHidesAsOcultar();
    void quittingPutsNoIconInTheTray();
    void trayHostGoneWhileHiddenBringsTheWindowBack_data();
    void trayHostGoneWhileHiddenBringsTheWindowBack();
    void minimisedAtFiringAsksForAttention();
    void secondStartBringsTheWindowBack_data();
    void secondStartBringsTheWindowBack();
    void blinkAlternatesAndKeepsTheLastImage();
    void menuItems();
    void dialogsBuiltWhenFirstAskedFor_data();
    void dialogsBuiltWhenFirstAskedFor();
    void timeDialogBuiltLateShowsTheLastTick();
    void alarmWithTheDialogsNeverBuilt_data();
    void alarmWithTheDialogsNeverBuilt();
    void menuSkinnedWhenShown();

    // Staying awake for the alarm.
    void sleepGuardFollowsTheArmedBox();
    void sleepGuardReleasedOnceTheAlarmIsDone_data();
    void sleepGuardReleasedOnceTheAlarmIsDone();
    void sleepGuardForTheShutdownTimer();
    void sleepGuardFollowsANewAlarmTime();

    // Heard through the desktop's sound output.
    void alarmWithSoundRingsThroughTheOutput_data();
    void alarmWithSoundRingsThroughTheOutput();
    void shutdownTimerLeavesTheOutputAlone();
    void melodyTriedInTheDialogIsNamed();

    // Waking the computer for the alarm.
    void wakeTimerFollowsTheAlarm();
    void wakeTimerOverAJumpForward();
    void wakeTimerEndsWithTheAlarm_data();
    void wakeTimerEndsWithTheAlarm();
    void wakeOnlyForWhatSomeoneMustHearOrSee_data();
    void wakeOnlyForWhatSomeoneMustHearOrSee();

    // Resume, clock steps and missed minutes.
    void resumeOrStepTicksAtOnce();
    void resumeWhileLoopingKeepsTheClockStopped();
    void missedMinuteGoesOffWithinTheBound_data();
    void missedMinuteGoesOffWithinTheBound();
    void shutdownIsNeverCarriedOutLate_data();
    void shutdownIsNeverCarriedOutLate();
    void backwardStepNeverFiresTwice_data();
    void backwardStepNeverFiresTwice();
    void minuteBeforeArmingIsNotMissed_data();
    void minuteBeforeArmingIsNotMissed();

    // The clock tick in phase with the wall clock's minute.
    void clockTickFallsOnTheMinutesBoundaries();
    void steppedClockSetsThePhaseAgain_data();
    void steppedClockSetsThePhaseAgain();
    void earlyTickDoesNotReadThePreviousMinute();
};

void TestApp::freshStart()
{
    FakeProgram w;
    QCOMPARE(w.form1->width(), 145);
    QCOMPARE(w.form1->Label4->text(), QStringLiteral("???"));
    QCOMPARE(w.form1->Label2->text(), QStringLiteral("10:0"));
    QCOMPARE(w.form2->Label2->text(), QStringLiteral("10:0"));
    QVERIFY(!w.form1->CheckBox1->isChecked());
    QVERIFY(w.form3->CheckBoxSpeaker->isChecked());
    QVERIFY(w.form3->CheckBoxLoop->isChecked() && w.form3->CheckBoxLoop->isEnabled());
    QVERIFY(!w.form3->CheckBoxWav->isChecked());
    QCOMPARE(w.form3->ComboBox1->currentText(), QStringLiteral("Chime"));
    QCOMPARE(w.form1->Beeper->DefaultSound(), int(psWhisle));
    QVERIFY(!w.form3->Forzarapagado1->isChecked());
    QVERIFY(w.form3->AlarmMessage.isEmpty());
    QVERIFY(!w.form1->TimerINI->Enabled());
    QVERIFY(w.form1->Timer1->Enabled());
    QCOMPARE(w.form1->Timer1->Interval(), 4000);
    QVERIFY(!w.form1->TimerLoop->Enabled());
    QCOMPARE(w.form1->TimerLoop->Interval(), 5000);
    QCOMPARE(w.form1->TimerBlinkIcono->Interval(), 500);
    QCOMPARE(w.application.HintPause(), 300);
    QCOMPARE(w.application.HintHidePause(), 10000);
    QVERIFY(w.fake.dialogs.messageBoxes.empty());
}

void TestApp::minutesArgument_data()
{
    QTest::addColumn<QString>("parameter");
    QTest::addColumn<QTime>("now");
    QTest::addColumn<QString>("alarm"); // empty: nothing armed

    QTest::newRow("abc") << "abc" << QTime(10, 0) << "";
    QTest::newRow("0") << "0" << QTime(10, 0) << "";
    QTest::newRow("blanks") << "   " << QTime(10, 0) << "";
    QTest::newRow("65536 has no low bits") << "65536" << QTime(10, 0) << "";
    QTest::newRow("-5 is 65531") << "-5" << QTime(10, 0) << "error";
    QTest::newRow("15 at 10:50") << "15" << QTime(10, 50) << "11:5";
    QTest::newRow("15 at 23:50") << "15" << QTime(23, 50) << "0:5";
    QTest::newRow("padded 15") << " 15 " << QTime(10, 50) << "11:5";
    QTest::newRow("60 at 10:00") << "60" << QTime(10, 0) << "11:0";
    QTest::newRow("1 at 10:59") << "1" << QTime(10, 59) << "11:0";
    QTest::newRow("100 at 10:50") << "100" << QTime(10, 50) << "12:30";
    QTest::newRow("1439 at 10:00") << "1439" << QTime(10, 0) << "9:59";
    QTest::newRow("1440") << "1440" << QTime(10, 0) << "error";
}

void TestApp::minutesArgument()
{
    QFETCH(QString, parameter);
    QFETCH(QTime, now);
    QFETCH(QString, alarm);

    FakeProgram w(parameter, now);
    if (alarm.isEmpty() || alarm == QLatin1String("error")) {
        QCOMPARE(w.form1->Label4->text(), QStringLiteral("???"));
        QVERIFY(!w.form1->CheckBox1->isChecked());
        QVERIFY(w.form3->CheckBoxSpeaker->isChecked());
        QVERIFY(!w.form3->RadioButtonApagar->isChecked());
        QVERIFY(w.form3->CheckBoxLoop->isEnabled());
        if (alarm.isEmpty()) {
            QVERIFY(w.fake.dialogs.messageBoxes.empty());
        } else {
            QCOMPARE(w.fake.dialogs.messageBoxes.size(), size_t{1});
            const auto& box = w.fake.dialogs.messageBoxes.front();
            QCOMPARE(box.caption, QStringLiteral("Error"));
            QCOMPARE(box.type, MB_OK | MB_ICONERROR);
            QVERIFY(box.text.contains(QStringLiteral("1 a 1439")));
        }
        return;
    }
    QCOMPARE(w.form1->Label4->text(), alarm);
    const QStringList parts = alarm.split(QLatin1Char(':'));
    QCOMPARE(w.form2->hora->text().trimmed(), parts[0]);
    QCOMPARE(w.form2->minutos->text().trimmed(), parts[1]);
    QVERIFY(!w.form3->CheckBoxSpeaker->isChecked());
    QVERIFY(w.form3->RadioButtonApagar->isChecked());
    QVERIFY(!w.form3->CheckBoxLoop->isChecked());
    QVERIFY(!w.form3->CheckBoxLoop->isEnabled());
    QVERIFY(w.form1->CheckBox1->isChecked());
    QVERIFY(w.form1->Timer1->Enabled());
    QVERIFY(!w.form1->TimerLoop->Enabled());
    QVERIFY(w.fake.dialogs.messageBoxes.empty());

    // At the alarm minute it shuts down silently.
    const QTime at = QTime(parts[0].toInt(), parts[1].toInt(), 2);
    w.tickAt(at);
    QVERIFY(w.fake.kernel.notes.empty());
    QCOMPARE(w.fake.power.exitRequests, (std::vector<UINT>{EWX_SHUTDOWN | EWX_POWEROFF}));
}

void TestApp::singleShotFiresOnceInItsMinute()
{
    FakeProgram w;
    w.form3->CheckBoxLoop->setChecked(false);
    w.armFor(QStringLiteral("7:5"));
    w.tickAt(QTime(7, 4, 58));
    QVERIFY(w.fake.kernel.notes.empty());
    w.tickAt(QTime(7, 5, 2));
    QCOMPARE(w.fake.kernel.notes, Chime);
    QVERIFY(!w.form1->CheckBox1->isChecked());
    for (int second : {6, 10, 14, 58})
        w.tickAt(QTime(7, 5, second));
    QCOMPARE(w.fake.kernel.notes, Chime);
    QCOMPARE(w.form1->Label2->text(), QStringLiteral("7:5"));
}

void TestApp::loopRepeatsUntilAnswered_data()
{
    QTest::addColumn<bool>("byTray");
    QTest::newRow("armed box") << false;
    QTest::newRow("tray click") << true;
}

void TestApp::loopRepeatsUntilAnswered()
{
    QFETCH(bool, byTray);
    FakeProgram w;
    w.armFor(QStringLiteral("7:5"));
    w.tickAt(QTime(7, 5, 1));
    QCOMPARE(w.fake.kernel.notes, Chime); // the first loop tick sounds at once
    QVERIFY(w.form1->CheckBox1->isChecked());
    QVERIFY(!w.form1->Timer1->Enabled());
    QVERIFY(!timerRegistration(*w.form1->Timer1));
    QVERIFY(w.form1->TimerLoop->Enabled());

    w.fake.clock.now = QTime(7, 5, 6);
    w.form1->TimerLoop->Tick();
    w.fake.clock.now = QTime(7, 5, 11);
    w.form1->TimerLoop->Tick();
    QCOMPARE(w.fake.kernel.notes.size(), 3 * Chime.size());
    QCOMPARE(w.form1->Label2->text(), QStringLiteral("7:5")); // frozen: the clock is stopped

    w.answerLoop(byTray);
    QVERIFY(!w.form1->CheckBox1->isChecked());
    QVERIFY(!w.form1->TimerLoop->Enabled());
    QVERIFY(w.form1->Timer1->Enabled());
    // The clock starts again in phase with the minute: at :12, not four seconds after the answer.
    QCOMPARE(timerRegistration(*w.form1->Timer1)->interval, 1008);
    // Only the tray click stops the blinking of a hidden window.
    QCOMPARE(w.form1->TimerBlinkIcono->Enabled(), !byTray);
    w.tickAt(QTime(7, 6, 3));
    QCOMPARE(w.form1->Label2->text(), QStringLiteral("7:6"));
    QCOMPARE(w.fake.kernel.notes.size(), 3 * Chime.size());
}

void TestApp::hiddenAtFiringBlinksUntilTrayClick()
{
    FakeProgram w;
    w.form1->show();
    w.armFor(QStringLiteral("7:5"));
    w.tickAt(QTime(7, 5, 1));
    QVERIFY(!w.form1->TimerBlinkIcono->Enabled()); // visible: no blinking
    w.form1->CheckBox1->setChecked(false);

    w.form1->Ocultar->trigger();
    QVERIFY(!w.form1->isVisible());
    w.armFor(QStringLiteral("7:6"));
    w.tickAt(QTime(7, 6, 1));
    QVERIFY(w.form1->TimerBlinkIcono->Enabled());
    w.form1->WinTaskbarClick();
    QVERIFY(!w.form1->TimerBlinkIcono->Enabled());
    QVERIFY(w.form1->isVisible());
    QVERIFY(!w.form1->CheckBox1->isChecked());
}

void TestApp::clockGoesOnUnderAnOpenBox_data()
{
    QTest::addColumn<QString>("alarm");
    QTest::addColumn<bool>("loop");
    QTest::addColumn<QTime>("boxOpensAt");
    QTest::addColumn<QString>("alarmSetWhileOpen"); // empty: left as it is
    QTest::addColumn<QTime>("clockWhileOpen");
    QTest::addColumn<QString>("shownWhileOpen");
    QTest::addColumn<int>("melodiesWhileOpen");

    QTest::newRow("single-shot reminder left open: the shown time goes on")
        << "7:5" << false << QTime(7, 5) << "" << QTime(7, 6) << "7:6" << 1;
    QTest::newRow("looping reminder left open: the loop goes on sounding")
        << "7:5" << true << QTime(7, 5) << "" << QTime(7, 5, 30) << "7:5" << 3;
    QTest::newRow("alarm set under the invalid-time report rings")
        << "???" << true << QTime(7, 4) << "7:5" << QTime(7, 5) << "7:5" << 1;
}

// The event loop delivers every tick, and the box waits in a real nested loop while the real
// timers run, as a box the user leaves on screen does; only the intervals are short.
void TestApp::clockGoesOnUnderAnOpenBox()
{
    QFETCH(QString, alarm);
    QFETCH(bool, loop);
    QFETCH(QTime, boxOpensAt);
    QFETCH(QString, alarmSetWhileOpen);
    QFETCH(QTime, clockWhileOpen);
    QFETCH(QString, shownWhileOpen);
    QFETCH(int, melodiesWhileOpen);

    FakeProgram w;
    w.form3->CheckBoxLoop->setChecked(loop);
    w.form3->RadioButtonMsg->setChecked(true);
    w.form3->AlarmMessage = QStringLiteral("¡Despierta!");
    w.form1->Timer1->setInterval(5);
    w.form1->TimerLoop->setInterval(5);
    w.fake.dialogs.whileMessageBoxOpen = [&] {
        w.fake.clock.now = clockWhileOpen;
        if (!alarmSetWhileOpen.isEmpty())
            w.form1->Label4->setText(alarmSetWhileOpen);
    };
    bool seen = false;
    const auto melodies = static_cast<size_t>(melodiesWhileOpen) * Chime.size();
    w.fake.dialogs.messageBoxOpenUntil = [&] {
        seen = seen || (w.form1->Label2->text() == shownWhileOpen &&
                        w.fake.kernel.notes.size() >= melodies);
        if (seen) {
            w.form1->Timer1->setEnabled(false);
            w.form1->TimerLoop->setEnabled(false);
        }
        return seen;
    };
    w.fake.clock.now = boxOpensAt;
    w.armFor(alarm);
    QTRY_VERIFY_WITH_TIMEOUT(!w.fake.dialogs.messageBoxes.empty(), 5000);

    QVERIFY2(seen, qPrintable(QStringLiteral("shown %1, %2 notes")
                                  .arg(w.form1->Label2->text())
                                  .arg(w.fake.kernel.notes.size())));
    w.fake.dialogs.messageBoxOpenUntil = nullptr;
}

void TestApp::beeperReadiedInTheMinuteBeforeTheAlarm_data()
{
    QTest::addColumn<QString>("alarm");
    QTest::addColumn<QTime>("tick");
    QTest::addColumn<bool>("armed");
    QTest::addColumn<int>("prepares");
    QTest::newRow("last tick before the minute") << "7:5" << QTime(7, 4, 58) << true << 1;
    QTest::newRow("a minute ahead") << "7:5" << QTime(7, 4, 0) << true << 1;
    QTest::newRow("too early") << "7:5" << QTime(7, 3, 58) << true << 0;
    QTest::newRow("across midnight") << "0:0" << QTime(23, 59, 30) << true << 1;
    QTest::newRow("minute just gone") << "7:5" << QTime(7, 6, 2) << true << 0;
    QTest::newRow("not armed") << "7:5" << QTime(7, 4, 58) << false << 0;
}

void TestApp::beeperReadiedInTheMinuteBeforeTheAlarm()
{
    QFETCH(QString, alarm);
    QFETCH(QTime, tick);
    QFETCH(bool, armed);
    QFETCH(int, prepares);
    FakeProgram w;
    w.form1->Label4->setText(alarm);
    w.form1->CheckBox1->setChecked(armed);
    const int before = w.fake.kernel.prepares;
    w.tickAt(tick);
    QCOMPARE(w.fake.kernel.prepares - before, prepares);
    QVERIFY(w.fake.kernel.notes.empty());
}

void TestApp::actionDialogShownReadiesTheBeeper()
{
    FakeProgram w;
    const int before = w.fake.kernel.prepares;
    w.form3->show();
    QCOMPARE(w.fake.kernel.prepares - before, 1);
    QVERIFY(w.fake.kernel.notes.empty());
}

void TestApp::invalidAlarmTimeIsReported()
{
    FakeProgram w;
    w.armFor(QStringLiteral("???"));
    w.fake.clock.now = QTime(8, 30);
    w.form1->Timer1->Tick();
    w.form1->Timer1->Tick();
    QCOMPARE(w.fake.dialogs.messageBoxes.size(), size_t{2}); // each tick tries again
    const auto& box = w.fake.dialogs.messageBoxes.front();
    QCOMPARE(box.text, QStringLiteral("'???' is not a valid time."));
    QCOMPARE(box.caption, QStringLiteral("Zumbeta"));
    QCOMPARE(box.type, MB_OK | MB_ICONERROR);
    QCOMPARE(w.form1->Label2->text(), QStringLiteral("8:30")); // shown before the check
    QVERIFY(w.fake.kernel.notes.empty());

    // Ticks while the report is still open add no second box; the event loop delivers them all.
    int ticks = 0;
    w.form1->Timer1->OnTimer = [&, tick = w.form1->Timer1->OnTimer] {
        ++ticks;
        tick();
    };
    int ticksWhenOpened = 0;
    w.fake.dialogs.whileMessageBoxOpen = [&] { ticksWhenOpened = ticks; };
    w.fake.dialogs.messageBoxOpenUntil = [&] {
        const bool done = ticks >= ticksWhenOpened + 3;
        if (done)
            w.form1->Timer1->setEnabled(false);
        return done;
    };
    w.form1->Timer1->setInterval(5);
    QTRY_VERIFY_WITH_TIMEOUT(!w.form1->Timer1->Enabled(), 15000);
    QCOMPARE(w.fake.dialogs.messageBoxes.size(), size_t{3});
    w.fake.dialogs.whileMessageBoxOpen = nullptr;

    // A minute of 60 or more is no time either.
    w.fake.dialogs.messageBoxOpenUntil = nullptr;
    w.armFor(QStringLiteral("11:75"));
    w.form1->Timer1->Tick();
    QCOMPARE(w.fake.dialogs.messageBoxes.back().text,
             QStringLiteral("'11:75' is not a valid time."));
}

void TestApp::firingOrder_data()
{
    QTest::addColumn<QString>("action"); // the radio button selected
    QTest::addColumn<bool>("closeAfterwards");
    QTest::addColumn<QStringList>("calls");

    const QString wav = QStringLiteral("sndPlaySound sonido.wav 1");
    QTest::newRow("message, then WAV")
        << "RadioButtonMsg" << false << QStringList{"MessageBox ¡Despierta!", wav};
    QTest::newRow("WAV, then program")
        << "RadioButtonProg" << false
        << QStringList{wav, "ShellExecute  Clickear aquí para elegir el programa"};
    QTest::newRow("WAV, then shutdown, then the end")
        << "RadioButtonApagar" << true
        << QStringList{wav, "OpenProcessToken 40", "LookupPrivilegeValue local SeShutdownPrivilege",
                       "AdjustTokenPrivileges 0 1 2", "ExitWindowsEx 9"};
}

void TestApp::firingOrder()
{
    QFETCH(QString, action);
    QFETCH(bool, closeAfterwards);
    QFETCH(QStringList, calls);

    FakeProgram w;
    w.form3->CheckBoxLoop->setChecked(false);
    w.form3->CheckBoxWav->setChecked(true);
    w.form3->AlarmMessage = QStringLiteral("¡Despierta!");
    const std::map<QString, QRadioButton*> buttons{
        {"RadioButtonMsg", w.form3->RadioButtonMsg},
        {"RadioButtonProg", w.form3->RadioButtonProg},
        {"RadioButtonApagar", w.form3->RadioButtonApagar}};
    buttons.at(action)->setChecked(true);
    w.form3->Check_cerrarProg->setChecked(closeAfterwards);
    w.fake.dialogs.whileMessageBoxOpen = [&] {
        QCOMPARE(w.fake.kernel.notes, Chime); // the sound came before the message
    };
    w.armFor(QStringLiteral("7:5"));
    w.tickAt(QTime(7, 5, 0));

    QCOMPARE(w.fake.log.calls, calls);
    QCOMPARE(w.fake.kernel.notes, Chime);
    QCOMPARE(w.application.Terminated(), closeAfterwards);
    if (action == QLatin1String("RadioButtonProg")) {
        const auto& request = w.fake.shell.requests.front();
        QCOMPARE(request.owner, w.form1.get());
        QCOMPARE(request.showCommand, SW_SHOWNORMAL);
        QVERIFY(request.parameters.isEmpty() && request.directory.isEmpty());
    }
}

// The reminder stays open while the user may change the action; what follows it does what the
// dialog says once it is closed.
void TestApp::settingsChangedDuringTheMessageCount()
{
    FakeProgram w;
    w.form3->CheckBoxLoop->setChecked(false);
    w.form3->CheckBoxWav->setChecked(false);
    w.form3->RadioButtonMsg->setChecked(true);
    w.form3->AlarmMessage = QStringLiteral("¡Despierta!");
    w.form3->Check_cerrarProg->setChecked(false);
    w.fake.dialogs.whileMessageBoxOpen = [&] {
        w.form3->CheckBoxWav->setChecked(true);
        w.form3->Check_cerrarProg->setChecked(true);
    };
    w.armFor(QStringLiteral("7:5"));
    w.tickAt(QTime(7, 5, 0));

    QCOMPARE(w.fake.log.calls, (QStringList{QStringLiteral("MessageBox ¡Despierta!"),
                                            QStringLiteral("sndPlaySound sonido.wav 1")}));
    QVERIFY(w.application.Terminated());
}

void TestApp::reminderMessage_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("shown");
    QTest::newRow("blanks only") << "   " << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("padded, shown as stored") << "  Reunión  " << true;
}

void TestApp::reminderMessage()
{
    QFETCH(QString, message);
    QFETCH(bool, shown);
    FakeProgram w;
    w.form3->RadioButtonMsg->setChecked(true);
    w.form3->AlarmMessage = message;
    w.armFor(QStringLiteral("7:5"));
    w.tickAt(QTime(7, 5, 0));
    QCOMPARE(w.fake.dialogs.messageBoxes.size(), size_t(shown ? 1 : 0));
    if (shown) {
        const auto& box = w.fake.dialogs.messageBoxes.front();
        QCOMPARE(box.text, message);
        QCOMPARE(box.caption, QStringLiteral("Zumbeta"));
        QCOMPARE(box.type, MB_OK | MB_ICONINFORMATION);
        QCOMPARE(box.owner, nullptr);
    }
}

void TestApp::shutdownByFamily_data()
{
    QTest::addColumn<int>("platformId");
    QTest::addColumn<bool>("forced");
    QTest::addColumn<QList<uint>>("requests");
    QTest::addColumn<QList<uint>>("sleeps");
    QTest::addColumn<bool>("terminated");

    QTest::newRow("NT, normal") << int(VER_PLATFORM_WIN32_NT) << false << QList<uint>{9}
                                << QList<uint>{} << false;
    QTest::newRow("NT, forced") << int(VER_PLATFORM_WIN32_NT) << true << QList<uint>{13}
                                << QList<uint>{} << false;
    QTest::newRow("older, normal")
        << int(VER_PLATFORM_WIN32_WINDOWS) << false << QList<uint>{1} << QList<uint>{} << true;
    QTest::newRow("older, forced")
        << int(VER_PLATFORM_WIN32_WINDOWS) << true << QList<uint>{EWX_LOGOFF, EWX_SHUTDOWN}
        << QList<uint>{10000} << true;
}

void TestApp::shutdownByFamily()
{
    QFETCH(int, platformId);
    QFETCH(bool, forced);
    QFETCH(QList<uint>, requests);
    QFETCH(QList<uint>, sleeps);
    QFETCH(bool, terminated);

    FakeProgram w;
    w.fake.kernel.platformId = static_cast<DWORD>(platformId);
    w.form3->RadioButtonApagar->setChecked(true);
    (forced ? w.form3->Forzarapagado1 : w.form3->Apagadonormal1)->trigger();
    QCOMPARE(w.form3->Forzarapagado1->isChecked(), forced);
    w.armFor(QStringLiteral("7:5"));
    w.tickAt(QTime(7, 5, 0));

    QCOMPARE(QList<uint>(w.fake.power.exitRequests.begin(), w.fake.power.exitRequests.end()),
             requests);
    QCOMPARE(QList<uint>(w.fake.kernel.sleeps.begin(), w.fake.kernel.sleeps.end()), sleeps);
    QCOMPARE(w.application.Terminated(), terminated);
}

void TestApp::closeAfterwardsWithLoopEndsAfterFirstLoopTick()
{
    FakeProgram w;
    w.form3->Check_cerrarProg->setChecked(true);
    w.form3->CheckBoxLoop->setChecked(true); // as a Cancel can leave it: ticked, greyed out
    w.armFor(QStringLiteral("7:5"));
    w.tickAt(QTime(7, 5, 0));
    QCOMPARE(w.fake.kernel.notes, Chime);
    QVERIFY(w.form1->TimerLoop->Enabled());
    QVERIFY(w.application.Terminated());
}

void TestApp::silentFiringStillActs()
{
    FakeProgram w;
    w.form3->CheckBoxSpeaker->setChecked(false);
    w.form3->CheckBoxLoop->setChecked(false);
    w.form3->RadioButtonProg->setChecked(true);
    w.armFor(QStringLiteral("7:5"));
    w.tickAt(QTime(7, 5, 0));
    QVERIFY(w.fake.kernel.notes.empty());
    QCOMPARE(w.fake.shell.requests.size(), size_t{1});
}

void TestApp::hidingShowsTheTrayIcon()
{
    FakeProgram w;
    w.form1->show();
    QVERIFY(!w.form1->WinTaskbar->ShowIcon());
    const size_t before = w.fake.notifyArea.calls.size();
    w.form1->Ocultar->trigger();
    QVERIFY(!w.form1->isVisible());
    QVERIFY(w.form1->WinTaskbar->ShowIcon());
    QCOMPARE(w.fake.notifyArea.calls.back().message, NIM_ADD);
    QCOMPARE(QString::fromUtf16(w.fake.notifyArea.calls.back().data.szTip),
             QStringLiteral("Zumbeta"));
    w.form1->WinTaskbarClick();
    QVERIFY(w.form1->isVisible());
    QCOMPARE(w.fake.notifyArea.calls.back().message, NIM_DELETE);
    QVERIFY(w.fake.notifyArea.calls.size() > before);
}

void TestApp::noNotificationAreaMinimisesInstead()
{
    FakeProgram w;
    w.fake.notifyArea.available = false;
    w.form1->show();
    w.form1->Ocultar->trigger();
    QVERIFY(w.form1->isVisible());
    QVERIFY(w.form1->isMinimized());
    QVERIFY(!w.form1->WinTaskbar->ShowIcon());
}

void TestApp::windowManagerCloseHidesAsOcultar_data()
{
    QTest::addColumn<bool>("trayAvailable");
    QTest::newRow("to the tray") << true;
    QTest::newRow("minimised without a tray") << false;
}

// Alt+F4 or the taskbar's close: the window stays within reach and the program runs on.
void TestApp::windowManagerCloseHidesAsOcultar()
{
    QFETCH(bool, trayAvailable);
    FakeProgram w;
    w.fake.notifyArea.available = trayAvailable;
    w.form1->show();
    QVERIFY(!w.form1->close());
    QCOMPARE(w.form1->isVisible(), !trayAvailable);
    QCOMPARE(w.form1->isMinimized(), !trayAvailable);
    QCOMPARE(w.form1->WinTaskbar->ShowIcon(), trayAvailable);
    QVERIFY(!w.application.Terminated());
}

void TestApp::quittingPutsNoIconInTheTray()
{
    FakeProgram w;
    w.form1->show();
    const size_t before = w.fake.notifyArea.calls.size();
    w.form1->Cerrar1->trigger();
    // The end of the event loop closes every window.
    QVERIFY(w.form1->close());
    QVERIFY(!w.form1->isVisible());
    for (size_t i = before; i < w.fake.notifyArea.calls.size(); ++i)
        QVERIFY(w.fake.notifyArea.calls[i].message != NIM_ADD);
}

void TestApp::trayHostGoneWhileHiddenBringsTheWindowBack_data()
{
    QTest::addColumn<bool>("looping");
    QTest::newRow("on the clock tick") << false;
    QTest::newRow("on the loop tick of an alarm sounding") << true;
}

void TestApp::trayHostGoneWhileHiddenBringsTheWindowBack()
{
    QFETCH(bool, looping);
    FakeProgram w;
    w.form1->show();
    w.form1->Ocultar->trigger();
    w.tickAt(QTime(10, 0, 4)); // the tray is there: nothing changes
    QVERIFY(!w.form1->isVisible());
    if (looping) {
        w.armFor(QStringLiteral("10:1"));
        w.tickAt(QTime(10, 1, 1));
        QVERIFY(w.form1->TimerLoop->Enabled() && !w.form1->Timer1->Enabled());
    }

    w.fake.notifyArea.available = false;
    (looping ? w.form1->TimerLoop : w.form1->Timer1)->Tick();
    QVERIFY(w.form1->isVisible());
    QVERIFY(w.form1->isMinimized());
    QVERIFY(!w.form1->WinTaskbar->ShowIcon());
    QCOMPARE(w.fake.notifyArea.calls.back().message, NIM_DELETE);
    // A sounding alarm's blink moves to the taskbar button.
    QVERIFY(!w.form1->TimerBlinkIcono->Enabled());
    QCOMPARE(w.fake.notifyArea.flashes.size(), size_t{looping ? 1u : 0u});
}

void TestApp::minimisedAtFiringAsksForAttention()
{
    FakeProgram w;
    w.fake.notifyArea.available = false;
    w.form1->show();
    w.armFor(QStringLiteral("10:1"));
    w.tickAt(QTime(10, 1, 1)); // shown: no mark
    QVERIFY(w.fake.notifyArea.flashes.empty());
    w.form1->CheckBox1->setChecked(false);

    w.form1->Ocultar->trigger();
    QVERIFY(w.form1->isMinimized());
    w.armFor(QStringLiteral("10:2"));
    w.tickAt(QTime(10, 2, 1));
    QCOMPARE(w.fake.notifyArea.flashes.size(), size_t{1});
    const FLASHWINFO& flash = w.fake.notifyArea.flashes.front();
    QCOMPARE(flash.hwnd, w.form1.get());
    QCOMPARE(flash.dwFlags, FLASHW_TRAY | FLASHW_TIMERNOFG);
    QCOMPARE(flash.cbSize, UINT(sizeof(FLASHWINFO)));
}

void TestApp::secondStartBringsTheWindowBack_data()
{
    QTest::addColumn<bool>("trayAvailable");
    QTest::addColumn<bool>("hide");
    QTest::newRow("hidden in the tray") << true << true;
    QTest::newRow("minimised") << false << true;
    QTest::newRow("shown") << true << false;
}

// A looping alarm sounds while a second copy is started.
void TestApp::secondStartBringsTheWindowBack()
{
    QFETCH(bool, trayAvailable);
    QFETCH(bool, hide);
    FakeProgram w;
    w.fake.notifyArea.available = trayAvailable;
    w.form1->show();
    if (hide)
        w.form1->Ocultar->trigger();
    w.armFor(QStringLiteral("10:1"));
    w.tickAt(QTime(10, 1, 1));
    QVERIFY(w.form1->TimerLoop->Enabled());

    w.form1->SecondStartAlert();
    QVERIFY(w.form1->isVisible());
    QVERIFY(!w.form1->isMinimized());
    QVERIFY(!w.form1->WinTaskbar->ShowIcon());
    // Only bringing the window back answers the alarm, as the tray icon's click does; a window
    // in sight is flashed and the alarm goes on.
    QCOMPARE(w.form1->TimerLoop->Enabled(), !hide);
    QCOMPARE(w.form1->CheckBox1->isChecked(), !hide);
    QVERIFY(!w.form1->TimerBlinkIcono->Enabled());
}

void TestApp::blinkAlternatesAndKeepsTheLastImage()
{
    FakeProgram w;
    w.form1->show();
    w.form1->Ocultar->trigger();
    const qint64 window = w.form1->windowIcon().cacheKey();
    auto shown = [&] { return w.fake.notifyArea.calls.back().icon.cacheKey(); };
    QCOMPARE(shown(), window);

    w.form1->TimerBlinkIcono->Tick();
    const qint64 second = w.form1->Image1.cacheKey();
    QVERIFY(!w.form1->Image1.isNull() && window != second);
    QCOMPARE(shown(), second); // the first tick shows the second icon
    QCOMPARE(w.fake.notifyArea.calls.back().message, NIM_MODIFY);
    w.form1->TimerBlinkIcono->Tick();
    QCOMPARE(shown(), window);
    w.form1->TimerBlinkIcono->Tick();
    QCOMPARE(shown(), second);

    // Answered while showing the second icon: it stays, also when hidden again later.
    w.form1->WinTaskbarClick();
    QVERIFY(!w.form1->TimerBlinkIcono->Enabled());
    w.form1->Ocultar->trigger();
    QCOMPARE(w.fake.notifyArea.calls.back().message, NIM_ADD);
    QCOMPARE(shown(), second);
}

void TestApp::menuItems()
{
    FakeProgram w;
    QStringList captions;
    for (QAction* action : w.form1->tfXPPopUpMenu1->actions())
        captions << (action->isSeparator() ? QStringLiteral("-") : action->text());
    QCOMPARE(captions, (QStringList{"Minimizar a la barra de notificación", "-", "Acerca de...",
                                    "Me gusta este programa! Quiero donar", "Más programas...", "-",
                                    "Salir"}));
    w.form1->MegustaesteprogramaQuierodonar1->trigger();
    w.form1->Msprogramas1->trigger();
    QCOMPARE(w.fake.shell.requests.size(), size_t{2});
    for (const auto& request : w.fake.shell.requests) {
        QCOMPARE(request.operation, QStringLiteral("open"));
        QCOMPARE(request.owner, nullptr);
        QVERIFY(request.file.startsWith(QStringLiteral("https://")));
    }
    QVERIFY(w.fake.shell.requests[0].file != w.fake.shell.requests[1].file);
    w.form1->Cerrar1->trigger();
    QVERIFY(w.application.Terminated());
}

void TestApp::dialogsBuiltWhenFirstAskedFor_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("dialog");
    QTest::newRow("alarm time") << "ConfigurarAlarma"
                                << "Form2";
    QTest::newRow("action") << "ConfigurarAccion"
                            << "Form3";
    QTest::newRow("About") << "Crditos1"
                           << "FormAcerca";
}

// An idle program carries no dialog: each is built the first time it is asked for, once.
void TestApp::dialogsBuiltWhenFirstAskedFor()
{
    QFETCH(QString, action);
    QFETCH(QString, dialog);
    FakeProgram w({}, QTime(10, 0), SettingsDialogs::LeftUnbuilt);
    w.armFor(QStringLiteral("10:5"));
    w.tickAt(QTime(10, 4, 10)); // readies the beeper for the alarm
    w.form1->hide();
    w.form1->WinTaskbarClick();
    QVERIFY(w.form1->findChildren<QDialog*>().isEmpty());

    QList<QWidget*> shown;
    for (int opening = 0; opening < 2; ++opening) {
        QTimer::singleShot(0, w.form1.get(), [&shown] {
            QWidget* modal = QApplication::activeModalWidget();
            shown << modal;
            if (modal)
                modal->close();
        });
        w.form1->findChild<QAction*>(action)->trigger();
    }
    const QList<QDialog*> built = w.form1->findChildren<QDialog*>();
    QCOMPARE(built.size(), 1);
    QCOMPARE(built.first()->objectName(), dialog);
    QCOMPARE(shown, (QList<QWidget*>{built.first(), built.first()}));
}

void TestApp::timeDialogBuiltLateShowsTheLastTick()
{
    FakeProgram w({}, QTime(10, 0), SettingsDialogs::LeftUnbuilt);
    w.tickAt(QTime(7, 5, 30));
    QCOMPARE(w.form1->timeDialog().Label2->text(), QStringLiteral("7:5"));
    w.tickAt(QTime(7, 6, 2));
    QCOMPARE(w.form1->timeDialog().Label2->text(), QStringLiteral("7:6"));
}

void TestApp::alarmWithTheDialogsNeverBuilt_data()
{
    QTest::addColumn<SettingsDialogs>("dialogs");
    QTest::newRow("dialogs built") << SettingsDialogs::Reached;
    QTest::newRow("dialogs never built") << SettingsDialogs::LeftUnbuilt;
}

// An alarm set through the main window alone sounds as the dialogs' settings at start say: the
// Chime melody, looping until answered, and nothing else.
void TestApp::alarmWithTheDialogsNeverBuilt()
{
    QFETCH(SettingsDialogs, dialogs);
    FakeProgram w({}, QTime(10, 0), dialogs);
    QCOMPARE(w.form1->Beeper->DefaultSound(), int(psWhisle));
    w.armFor(QStringLiteral("7:5"));
    w.tickAt(QTime(7, 5, 1));
    QCOMPARE(w.fake.kernel.notes, Chime);
    QVERIFY(w.form1->TimerLoop->Enabled());
    QVERIFY(w.form1->CheckBox1->isChecked());
    w.form1->TimerLoop->Tick();
    QCOMPARE(w.fake.kernel.notes.size(), 2 * Chime.size());
    w.form1->CheckBox1->setChecked(false);
    QVERIFY(!w.form1->TimerLoop->Enabled());

    // No WAV, program, message or shutdown.
    QVERIFY(w.fake.log.calls.isEmpty());
    QVERIFY(!w.application.Terminated());
    QCOMPARE(w.form1->findChildren<QDialog*>().size(), dialogs == SettingsDialogs::Reached ? 2 : 0);
}

// The side bar's room and the item padding come from the skin: a menu that popped up without it
// would be narrower than one skinned from the start.
void TestApp::menuSkinnedWhenShown()
{
    FakeProgram w;
    w.form1->show();
    TtfXPPopUpMenu* menu = w.form1->tfXPPopUpMenu1;
    const auto poppedUp = [menu] {
        menu->popup(QPoint(10, 10));
        const QSize size = menu->size();
        const QString sheet = menu->styleSheet();
        menu->close();
        return std::pair{size, sheet};
    };
    const auto [size, sheet] = poppedUp();
    QVERIFY(sheet.contains(QStringLiteral("padding: 2px 2px 2px 22px")));
    QMenu reference(w.form1.get());
    reference.setStyleSheet(sheet);
    reference.addActions(menu->actions());
    QCOMPARE(size, reference.sizeHint());

    // A colour changed later shows the next time.
    menu->BackgroundColor = Qt::red;
    menu->applySkin();
    QVERIFY(poppedUp().second.contains(QStringLiteral("background: #ff0000")));
}

// -- Staying awake for the alarm -----------------------------------------------------------------

void TestApp::sleepGuardFollowsTheArmedBox()
{
    FakeProgram w;
    QVERIFY(!w.fake.sleepGuard.isHeld());
    w.armFor(QStringLiteral("7:5"));
    QCOMPARE(w.fake.sleepGuard.heldReason, QStringLiteral("Alarma a las 7:05"));
    w.tickAt(QTime(7, 4, 2));
    QCOMPARE(w.fake.sleepGuard.calls, QStringList{QStringLiteral("set Alarma a las 7:05")});
    w.form1->CheckBox1->setChecked(false);
    QVERIFY(!w.fake.sleepGuard.isHeld());

    // A time that can never match keeps nothing awake.
    w.armFor(QStringLiteral("???"));
    QVERIFY(!w.fake.sleepGuard.isHeld());
}

void TestApp::sleepGuardReleasedOnceTheAlarmIsDone_data()
{
    QTest::addColumn<bool>("loop");
    QTest::addColumn<bool>("byTray");
    QTest::newRow("single shot") << false << false;
    QTest::newRow("loop answered by the armed box") << true << false;
    QTest::newRow("loop answered by the tray icon") << true << true;
}

void TestApp::sleepGuardReleasedOnceTheAlarmIsDone()
{
    QFETCH(bool, loop);
    QFETCH(bool, byTray);
    FakeProgram w;
    w.form3->CheckBoxLoop->setChecked(loop);
    w.armFor(QStringLiteral("7:5"));
    w.tickAt(QTime(7, 5, 1));
    QCOMPARE(w.fake.kernel.notes, Chime);
    if (loop) {
        QVERIFY(w.fake.sleepGuard.isHeld()); // a loop sounds until someone answers
        w.form1->TimerLoop->Tick();
        QVERIFY(w.fake.sleepGuard.isHeld());
        w.answerLoop(byTray);
    }
    QVERIFY(!w.fake.sleepGuard.isHeld());
    QCOMPARE(w.fake.sleepGuard.calls.constLast(), QStringLiteral("clear"));
}

void TestApp::sleepGuardForTheShutdownTimer()
{
    FakeProgram w(QStringLiteral("15"), QTime(10, 50));
    QCOMPARE(w.fake.sleepGuard.heldReason, QStringLiteral("Alarma a las 11:05"));
    w.tickAt(QTime(11, 5, 1));
    QVERIFY(!w.fake.sleepGuard.isHeld());
    QCOMPARE(w.fake.power.exitRequests, (std::vector<UINT>{EWX_SHUTDOWN | EWX_POWEROFF}));
}

void TestApp::sleepGuardFollowsANewAlarmTime()
{
    FakeProgram w;
    w.armFor(QStringLiteral("7:5"));
    w.setAlarmTimeInItsDialog(QStringLiteral("8"), QStringLiteral("30"));
    QCOMPARE(w.fake.sleepGuard.heldReason, QStringLiteral("Alarma a las 8:30"));
}

// -- Heard through the desktop's sound output ----------------------------------------------------

void TestApp::alarmWithSoundRingsThroughTheOutput_data()
{
    QTest::addColumn<bool>("speaker");
    QTest::addColumn<bool>("wav");
    QTest::addColumn<QString>("action"); // Msg, Apagar or Ninguna
    QTest::addColumn<bool>("loop");
    QTest::addColumn<bool>("byTray");
    QTest::addColumn<QStringList>("calls");

    const QStringList rings{"check 7:05", "ring Alarma a las 7:05 (7:05)", "quiet"};
    QTest::newRow("looping melody answered by the box")
        << true << false << "Ninguna" << true << false << rings;
    QTest::newRow("looping sound file answered by the tray icon")
        << false << true << "Ninguna" << true << true << rings;
    QTest::newRow("melody played once") << true << false << "Ninguna" << false << false << rings;
    QTest::newRow("melody, then the shutdown")
        << true << false << "Apagar" << false << false << rings;
    QTest::newRow("reminder without sound")
        << false << false << "Msg" << true << false << QStringList{};
    QTest::newRow("silent shutdown")
        << false << false << "Apagar" << false << false << QStringList{};
}

// An alarm that must be heard tells the output before its first sound and until it is over; the
// output is checked when it is armed.
void TestApp::alarmWithSoundRingsThroughTheOutput()
{
    QFETCH(bool, speaker);
    QFETCH(bool, wav);
    QFETCH(QString, action);
    QFETCH(bool, loop);
    QFETCH(bool, byTray);
    QFETCH(QStringList, calls);
    FakeProgram w(QString(), QTime(7, 0));
    w.form3->CheckBoxSpeaker->setChecked(speaker);
    w.form3->CheckBoxWav->setChecked(wav);
    w.form3->findChild<QRadioButton*>("RadioButton" + action)->setChecked(true);
    w.form3->CheckBoxLoop->setChecked(loop);
    w.form3->AlarmMessage = QStringLiteral("Despierta");
    w.fake.soundOutput.whenRinging = [&w] {
        QVERIFY(w.fake.kernel.notes.empty());
        QVERIFY(w.fake.log.calls.filter(QStringLiteral("sndPlaySound")).isEmpty());
    };
    w.armFor(QStringLiteral("7:5"));
    w.tickAt(QTime(7, 5, 1));
    if (loop) {
        // Still ringing at the next repetition.
        w.form1->TimerLoop->Tick();
        QCOMPARE(w.fake.soundOutput.calls, calls.mid(0, 2));
        w.answerLoop(byTray);
    }
    QCOMPARE(w.fake.soundOutput.calls, calls);
}

void TestApp::shutdownTimerLeavesTheOutputAlone()
{
    FakeProgram w(QStringLiteral("15"), QTime(10, 50));
    w.tickAt(QTime(11, 5, 1));
    QCOMPARE(w.fake.power.exitRequests, (std::vector<UINT>{EWX_SHUTDOWN | EWX_POWEROFF}));
    QVERIFY(w.fake.soundOutput.calls.isEmpty());
}

// A right click on the melody list plays the melody under the name the list gives it.
void TestApp::melodyTriedInTheDialogIsNamed()
{
    FakeProgram w;
    w.form3->ComboBox1->setCurrentText(QStringLiteral("Sirena"));
    w.form3->ComboBox1Change();
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(2, 2), QPoint(2, 2));
    QApplication::sendEvent(w.form3->ComboBox1, &click);
    QCOMPARE(w.fake.soundOutput.calls, QStringList{"name Sirena"});
    QCOMPARE(w.fake.kernel.notes.size(), BTOdeum::Melody(psEmergency).size());
}

// -- Waking the computer for the alarm -----------------------------------------------------------

void TestApp::wakeTimerFollowsTheAlarm()
{
    FakeProgram w(QString(), QTime(6, 0));
    QVERIFY(w.fake.wakeTimer.calls.isEmpty());
    w.armFor(QStringLiteral("7:5"));
    w.tickAt(QTime(6, 0, 4)); // an unchanged alarm sets nothing again
    // 5:30 has passed today: tomorrow's.
    w.setAlarmTimeInItsDialog(QStringLiteral("5"), QStringLiteral("30"));
    w.form1->CheckBox1->setChecked(false);
    QCOMPARE(w.fake.wakeTimer.calls,
             (QStringList{"set 2026-12-15 07:05:00", "set 2026-12-16 05:30:00", "cancel"}));
    QVERIFY(!w.fake.wakeTimer.due);

    // An alarm time that can never match wakes nothing.
    w.armFor(QStringLiteral("???"));
    QVERIFY(!w.fake.wakeTimer.due);
}

void TestApp::wakeTimerOverAJumpForward()
{
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "Europe/Madrid");
    const auto restore =
        qScopeGuard([&zone] { zone.isNull() ? qunsetenv("TZ") : qputenv("TZ", zone); });
    if (QDateTime(QDate(2027, 3, 28), QTime(2, 30)).isValid())
        QSKIP("TZ does not set the local time zone here (Windows keeps the system's)");
    FakeProgram w(QString(), QTime(22, 0));
    w.fake.clock.today = QDate(2027, 3, 27); // the clocks go from 2:00 to 3:00 that night
    w.armFor(QStringLiteral("2:30"));
    QCOMPARE(w.fake.wakeTimer.calls, QStringList{"set 2027-03-28 03:00:00"});
}

void TestApp::wakeTimerEndsWithTheAlarm_data()
{
    sleepGuardReleasedOnceTheAlarmIsDone_data();
}

void TestApp::wakeTimerEndsWithTheAlarm()
{
    QFETCH(bool, loop);
    QFETCH(bool, byTray);
    FakeProgram w;
    w.form3->CheckBoxLoop->setChecked(loop);
    w.armFor(QStringLiteral("7:5"));
    w.fake.wakeTimer.calls.clear();
    w.tickAt(QTime(7, 5, 1));
    QVERIFY(!w.fake.wakeTimer.due);
    if (loop) {
        // Woken unattended, the computer must not fall asleep again under a ringing alarm.
        QCOMPARE(w.fake.wakeTimer.state, ES_SYSTEM_REQUIRED | ES_CONTINUOUS);
        w.form1->TimerLoop->Tick();
        w.answerLoop(byTray);
        QCOMPARE(w.fake.wakeTimer.calls,
                 (QStringList{"cancel", "state 80000001", "state 80000000"}));
    } else {
        QCOMPARE(w.fake.wakeTimer.calls, QStringList{"cancel"});
    }
    QCOMPARE(w.fake.wakeTimer.state, ES_CONTINUOUS);
}

void TestApp::wakeOnlyForWhatSomeoneMustHearOrSee_data()
{
    QTest::addColumn<bool>("speaker");
    QTest::addColumn<bool>("wav");
    QTest::addColumn<QString>("action"); // Msg, Prog, Apagar or Ninguna
    QTest::addColumn<bool>("wakes");

    QTest::newRow("melody") << true << false << "Ninguna" << true;
    QTest::newRow("sound file") << false << true << "Ninguna" << true;
    QTest::newRow("reminder") << false << false << "Msg" << true;
    QTest::newRow("program") << false << false << "Prog" << true;
    QTest::newRow("silent shutdown") << false << false << "Apagar" << false;
    QTest::newRow("shutdown after a melody") << true << false << "Apagar" << true;
    QTest::newRow("nothing at all") << false << false << "Ninguna" << false;
}

void TestApp::wakeOnlyForWhatSomeoneMustHearOrSee()
{
    QFETCH(bool, speaker);
    QFETCH(bool, wav);
    QFETCH(QString, action);
    QFETCH(bool, wakes);
    FakeProgram w(QString(), QTime(6, 0));
    w.form3->AlarmMessage = QStringLiteral("Despierta");
    w.armFor(QStringLiteral("7:5"));
    QVERIFY(w.fake.wakeTimer.due); // speaker at start
    // Settings changed in the action dialog count once it closes.
    QTimer::singleShot(0, w.form3, [&] {
        w.form3->CheckBoxSpeaker->setChecked(speaker);
        w.form3->CheckBoxWav->setChecked(wav);
        w.form3->findChild<QRadioButton*>("RadioButton" + action)->setChecked(true);
        w.form3->accept();
    });
    w.form1->ConfigurarAccion->trigger();
    QCOMPARE(bool(w.fake.wakeTimer.due), wakes);
}

// -- Resume, clock steps and missed minutes ------------------------------------------------------

void TestApp::resumeOrStepTicksAtOnce()
{
    FakeProgram w;
    w.fake.clock.now = QTime(10, 37, 20);
    w.fake.wakeTimer.OnTimeChange();
    QCOMPARE(w.form1->Label2->text(), QStringLiteral("10:37"));

    // An invalid alarm time found by that tick is reported as any tick's error, not thrown.
    w.armFor(QStringLiteral("???"));
    w.fake.wakeTimer.OnTimeChange();
    QCOMPARE(w.fake.dialogs.messageBoxes.size(), size_t(1));
}

void TestApp::resumeWhileLoopingKeepsTheClockStopped()
{
    FakeProgram w;
    w.armFor(QStringLiteral("7:5"));
    w.tickAt(QTime(7, 5, 1));
    QVERIFY(w.form1->TimerLoop->Enabled());
    w.fake.clock.now = QTime(7, 9);
    w.fake.wakeTimer.OnTimeChange();
    QCOMPARE(w.form1->Label2->text(), QStringLiteral("7:5"));
    QCOMPARE(w.fake.kernel.notes, Chime); // no second firing
    QVERIFY(!w.fake.wakeTimer.due);
}

void TestApp::missedMinuteGoesOffWithinTheBound_data()
{
    QTest::addColumn<QString>("alarm");
    QTest::addColumn<QTime>("before"); // the last tick before the computer slept
    QTest::addColumn<int>("days");     // days later than `before` it woke
    QTest::addColumn<QTime>("woken");
    QTest::addColumn<int>("missedBy"); // 0: it goes off

    QTest::newRow("1 minute late") << "7:5" << QTime(7, 4, 58) << 0 << QTime(7, 6, 1) << 0;
    QTest::newRow("29 minutes late") << "7:5" << QTime(6, 0) << 0 << QTime(7, 34, 59) << 0;
    QTest::newRow("30 minutes late") << "7:5" << QTime(6, 0) << 0 << QTime(7, 35, 59) << 0;
    QTest::newRow("31 minutes late") << "7:5" << QTime(6, 0) << 0 << QTime(7, 36) << 31;
    QTest::newRow("jumped 2:00 to 3:00") << "2:30" << QTime(1, 59, 58) << 0 << QTime(3, 0, 2) << 0;
    QTest::newRow("over midnight") << "23:50" << QTime(23, 40) << 1 << QTime(0, 10) << 0;
    QTest::newRow("a day asleep, woken just after")
        << "7:5" << QTime(7, 4) << 1 << QTime(7, 10) << 0;
    QTest::newRow("a day asleep, woken late") << "7:5" << QTime(7, 4) << 1 << QTime(9, 0) << 115;
}

void TestApp::missedMinuteGoesOffWithinTheBound()
{
    QFETCH(QString, alarm);
    QFETCH(QTime, before);
    QFETCH(int, days);
    QFETCH(QTime, woken);
    QFETCH(int, missedBy);
    FakeProgram w(QString(), before);
    w.form3->CheckBoxLoop->setChecked(false);
    w.armFor(alarm);
    w.tickAt(before);
    QVERIFY(w.fake.kernel.notes.empty());

    w.fake.clock.today = w.fake.clock.today.addDays(days);
    if (missedBy)
        QTest::ignoreMessage(
            QtWarningMsg,
            QRegularExpression(QStringLiteral("missed by %1 minutes.*not sounded").arg(missedBy)));
    w.tickAt(woken);
    if (missedBy) {
        QVERIFY(w.fake.kernel.notes.empty());
        QVERIFY(w.form1->CheckBox1->isChecked()); // armed for the next day's minute
        const QDateTime next(w.fake.clock.today.addDays(1), StrToTime(alarm));
        QCOMPARE(w.fake.wakeTimer.due, next);
        QTest::failOnWarning(QRegularExpression(QStringLiteral("missed by")));
        w.tickAt(woken.addSecs(4)); // reported once
    } else {
        QCOMPARE(w.fake.kernel.notes, Chime);
        QVERIFY(!w.form1->CheckBox1->isChecked());
        QVERIFY(!w.fake.wakeTimer.due);
    }
}

void TestApp::shutdownIsNeverCarriedOutLate_data()
{
    QTest::addColumn<QTime>("woken");
    QTest::addColumn<int>("missedBy");
    QTest::newRow("1 minute late") << QTime(11, 6, 2) << 1;
    QTest::newRow("40 minutes late") << QTime(11, 45) << 40;
}

void TestApp::shutdownIsNeverCarriedOutLate()
{
    QFETCH(QTime, woken);
    QFETCH(int, missedBy);
    FakeProgram w(QStringLiteral("15"), QTime(10, 50));
    QVERIFY(!w.fake.wakeTimer.due); // a silent shutdown wakes nobody
    w.tickAt(QTime(11, 4, 58));
    QTest::ignoreMessage(
        QtWarningMsg,
        QRegularExpression(
            QStringLiteral("shutdown of 11:05 was missed by %1 minutes.*not carried out late")
                .arg(missedBy)));
    w.tickAt(woken);
    QVERIFY(w.fake.power.exitRequests.empty());
    QVERIFY(!w.form1->CheckBox1->isChecked());
    QVERIFY(!w.fake.sleepGuard.isHeld());
    QTest::failOnWarning(QRegularExpression(QStringLiteral("missed by")));
    w.tickAt(woken.addSecs(4));
    QVERIFY(w.fake.power.exitRequests.empty());
}

void TestApp::backwardStepNeverFiresTwice_data()
{
    QTest::addColumn<QTime>("firstTick"); // after the last tick before the step, 7:04:58
    QTest::addColumn<int>("notesAfterFirstTick");
    QTest::newRow("stepped back after a late firing") << QTime(7, 20) << int(Chime.size());
    QTest::newRow("stepped back before the minute") << QTime(6, 30) << 0;
}

void TestApp::backwardStepNeverFiresTwice()
{
    QFETCH(QTime, firstTick);
    QFETCH(int, notesAfterFirstTick);
    FakeProgram w(QString(), QTime(7, 0));
    w.form3->CheckBoxLoop->setChecked(false);
    w.armFor(QStringLiteral("7:5"));
    w.tickAt(QTime(7, 4, 58));
    w.tickAt(firstTick);
    QCOMPARE(int(w.fake.kernel.notes.size()), notesAfterFirstTick);
    // The clock is set back, then runs over the alarm minute again.
    for (QTime at = QTime(7, 0); at <= QTime(7, 7); at = at.addSecs(4))
        w.tickAt(at);
    QCOMPARE(w.fake.kernel.notes, Chime);
}

void TestApp::minuteBeforeArmingIsNotMissed_data()
{
    QTest::addColumn<bool>("byTimeDialog");
    QTest::newRow("armed after the minute") << false;
    QTest::newRow("alarm time moved back") << true;
}

void TestApp::minuteBeforeArmingIsNotMissed()
{
    QFETCH(bool, byTimeDialog);
    FakeProgram w(QString(), QTime(7, 0));
    w.form3->CheckBoxLoop->setChecked(false);
    w.tickAt(QTime(7, 0, 2));
    // The clock then waits (as in a long nested loop) while the alarm is armed at 7:20.
    w.fake.clock.now = QTime(7, 20);
    if (byTimeDialog) {
        w.armFor(QStringLiteral("8:0"));
        w.setAlarmTimeInItsDialog(QStringLiteral("7"), QStringLiteral("5"));
    } else {
        w.armFor(QStringLiteral("7:5"));
    }
    w.tickAt(QTime(7, 20, 2));
    QVERIFY(w.fake.kernel.notes.empty());
    QVERIFY(w.form1->CheckBox1->isChecked());
}

// -- The clock tick in phase with the wall clock's minute ----------------------------------------

void TestApp::clockTickFallsOnTheMinutesBoundaries()
{
    FakeProgram w({}, QTime(10, 0, 2, 500));
    const auto tick = timerRegistration(*w.form1->Timer1);
    QVERIFY(tick);
    QCOMPARE(tick->interval, 1508); // :04 and a few milliseconds
    QCOMPARE(tick->timerType, Qt::PreciseTimer);
    QCOMPARE(w.form1->Timer1->Interval(), 4000);
}

void TestApp::steppedClockSetsThePhaseAgain_data()
{
    QTest::addColumn<QTime>("steppedTo");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("nextTickIn");
    QTest::newRow("forward") << QTime(10, 37, 20, 300) << "10:37" << 3708;
    QTest::newRow("back") << QTime(9, 59, 58, 100) << "9:59" << 1908;
}

void TestApp::steppedClockSetsThePhaseAgain()
{
    QFETCH(QTime, steppedTo);
    QFETCH(QString, shown);
    QFETCH(int, nextTickIn);
    FakeProgram w({}, QTime(10, 0, 1));
    w.fake.clock.now = steppedTo;
    w.fake.wakeTimer.OnTimeChange();
    QCOMPARE(w.form1->Label2->text(), shown);
    QCOMPARE(timerRegistration(*w.form1->Timer1)->interval, nextTickIn);
}

// The real event loop delivers the ticks; the first comes 5 ms before the alarm minute, as a
// timer that rounds its expiry down or a wall clock gaining on it would make it.
void TestApp::earlyTickDoesNotReadThePreviousMinute()
{
    FakeProgram w({}, QTime(10, 0, 59, 980));
    w.armFor(QStringLiteral("10:1"));
    const QList<QTime> readings{QTime(10, 0, 59, 995), QTime(10, 1, 0, 8)};
    qsizetype expiries = 0;
    ExpiryWatch watch(*w.form1->Timer1, [&] {
        w.fake.clock.now = readings.at(std::min(expiries++, readings.size() - 1));
    });
    QList<QTime> ticksAt;
    w.form1->Timer1->OnTimer = [&, tick = w.form1->Timer1->OnTimer] {
        ticksAt << w.fake.clock.now;
        tick();
    };
    // Started again at 10:00:59.980, as an answer to an alarm would.
    w.form1->Timer1->setEnabled(false);
    w.form1->Timer1->setEnabled(true);
    QTRY_VERIFY_WITH_TIMEOUT(!w.fake.kernel.notes.empty(), 5000);

    // The early expiry waited for the minute, whose tick showed it and went off.
    QCOMPARE(ticksAt, QList<QTime>{readings.constLast()});
    QCOMPARE(w.form1->Label2->text(), QStringLiteral("10:1"));
    QCOMPARE(w.fake.kernel.notes, Chime);
}

QTEST_MAIN(TestApp)
#include "test_app.moc"
