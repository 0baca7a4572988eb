#pragma once

#include <QString>
#include <QWidget>

class QAction;
class QCheckBox;
class QLabel;
class TApplication;
class TBTBeeper;
class TForm2;
class TForm3;
class TLabel;
class TTimer;
class TtfXPForm;
struct Platform;

// The main window and the alarm: it shows the time, checks it against the alarm time on every
// clock tick and, at the alarm minute, sounds the alarm and carries out the chosen action.
class TForm1 : public QWidget {
    Q_OBJECT
public:
    // `firstParameter` is the program's first command-line parameter (a number of minutes).
    TForm1(TApplication& application, Platform& platform, const QString& firstParameter);

    // The dialogs are created after the main window; the alarm reads their controls.
    void attachDialogs(TForm2& timeDialog, TForm3& actionDialog);

    TtfXPForm* tfXPForm1;
    QLabel* Label1;
    QLabel* Label2;
    TLabel* Label6;
    QLabel* Label3;
    TLabel* Label4;
    TLabel* Label5;
    QCheckBox* CheckBox1;

    TTimer* TimerINI;
    TTimer* Timer1;
    TTimer* TimerLoop;
    TTimer* TimerBlinkIcono;
    TBTBeeper* Beeper;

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

private:
    void createControls();
    void createActions();
    void handleMinutesArgument();
    void fire();
    void shutDown();

    TApplication& m_application;
    Platform& m_platform;
    const QString m_firstParameter;
    TForm2* m_timeDialog = nullptr;
    TForm3* m_actionDialog = nullptr;
};
