#pragma once

#include "app/AlarmWake.h"
#include "app/AudibleAlarm.h"
#include "app/LateAlarm.h"

#include "forms/Forms.h"

#include <QString>

#include <QIcon>

class QAction;
class QCheckBox;
class QLabel;
class TFormAcerca;
class TWinTaskbar;
class TtfXPPopUpMenu;
class TApplication;
class TBTBeeper;
class TForm2;
class TForm3;
struct AlarmAction;
class TLinkLabel;
class TTimer;
class TtfXPForm;
struct Platform;

// The main window and the alarm: it shows the time, checks it against the alarm time on every
// clock tick and, at the alarm minute, sounds the alarm and carries out the chosen action.
class TForm1 : public TForm {
    Q_OBJECT
public:
    // `firstParameter` is the program's first command-line parameter (a number of minutes).
    TForm1(TApplication& application, Platform& platform, const QString& firstParameter);
    ~TForm1() override;

    // The settings dialogs, built when first needed: to be shown, or to take the minutes
    // argument's settings. Until then their settings are the values at start, which the alarm
    // reads without building them, so an idle program carries none of their controls.
    TForm2& timeDialog();
    TForm3& actionDialog();

    TtfXPForm* tfXPForm1;
    QLabel* Label1;
    QLabel* Label2;
    TLinkLabel* Label6;
    QLabel* Label3;
    TLinkLabel* Label4;
    TLinkLabel* Label5;
    QCheckBox* CheckBox1;

    TTimer* TimerINI;
    TTimer* Timer1;
    TTimer* TimerLoop;
    TTimer* TimerBlinkIcono;
    TBTBeeper* Beeper;
    TWinTaskbar* WinTaskbar;
    // The hidden image holding the second icon, shown in turn with the window's while blinking;
    // made at the first blink.
    QIcon Image1;
    TtfXPPopUpMenu* tfXPPopUpMenu1;
    QAction* Ocultar1;
    QAction* Crditos1;
    QAction* MegustaesteprogramaQuierodonar1;
    QAction* Msprogramas1;
    QAction* Cerrar1;

    QAction* ConfigurarAlarma;
    QAction* ConfigurarAccion;
    QAction* Ocultar;
    QAction* Mostrar;

    void FormCreate();
    void TimerINITimer();
    void Timer1Timer();
    void TimerLoopTimer();
    void CheckBox1Click();
    void WinTaskbarClick();
    void ApagarNT(bool force);

    void ConfigurarAlarmaExecute();
    void ConfigurarAccionExecute();
    void OcultarExecute();
    void MostrarExecute();

    void Label6Click();
    void TimerBlinkIconoTimer();
    void FormHide();
    void FormShow();
    void Crditos1Click();
    void MegustaesteprogramaQuierodonar1Click();
    void Msprogramas1Click();
    void Cerrar1Click();

    // Another start of the program found this one running: it brings the window back as a
    // click on the tray icon does, or flashes it when it shows already.
    void SecondStartAlert();

protected:
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void createControls();
    void createActions();
    void createMenu();
    void openWebPage(const char* address);
    void handleMinutesArgument();
    void fire(QTime alarm);
    void shutDown(bool forced);
    void updateSleepGuard();
    void updateWakeTimer();
    std::optional<QTime> armedAlarmTime() const;
    void clockChanged();
    void keepWithinReach();
    AlarmAction actionSettings() const;
    void flashTaskbarButton();

    TApplication& m_application;
    Platform& m_platform;
    const QString m_firstParameter;
    TForm2* m_timeDialog = nullptr;
    TForm3* m_actionDialog = nullptr;
    TFormAcerca* m_aboutDialog = nullptr;
    bool m_blinkPhase = false;
    AlarmWake m_alarmWake;
    LateAlarm m_lateAlarm;
    AudibleAlarm m_audibleAlarm;
};
