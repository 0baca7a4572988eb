#include "app/Unit1.h"

#include "dialogs/FormCreditos.h"
#include "dialogs/Unit2.h"
#include "dialogs/Unit3.h"
#include "forms/Application.h"
#include "forms/CheckBox.h"
#include "forms/Convert.h"
#include "forms/Forms.h"
#include "forms/KeyboardAccess.h"
#include "forms/SkinForm.h"
#include "forms/SkinMenu.h"
#include "forms/Timer.h"
#include "forms/Window.h"
#include "platform/Platform.h"
#include "resources/BuildSettings.h"
#include "resources/Icons.h"
#include "sound/BTOdeum.h"
#include "tray/WTaskBar.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QHideEvent>
#include <QLabel>
#include <QScreen>
#include <QShowEvent>

namespace {

constexpr int DesignedWidth = 230;
constexpr int DesignedHeight = 127;
constexpr int ShownWidth = 145;
constexpr int AlphaBlendValue = 230;

constexpr int MinutesPerDay = 24 * 60;
const QString WavFile = QStringLiteral("sonido.wav");

} // namespace

TForm1::TForm1(TApplication& application, Platform& platform, const QString& firstParameter)
    : TForm(nullptr, Qt::FramelessWindowHint), m_application(application), m_platform(platform),
      m_firstParameter(firstParameter), m_alarmWake(platform.clock, platform.wakeTimer),
      m_audibleAlarm(platform.soundOutput)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(m_application.Title());
    setAlphaBlendValue(*this, AlphaBlendValue);
    setWindowIcon(ZumbetaIcon());
    resize(DesignedWidth, DesignedHeight);
    setFont(FormFont());

    createControls();
    createActions();
    createMenu();
    addContextMenuKeys(*this);

    TimerINI = new TTimer(this, 1, true);
    Timer1 = new TTimer(this, 4000, true);
    // Ticking at :00, :04 … :56, the shown time and the alarm change with the wall clock's minute,
    // not up to a tick after it.
    Timer1->followWallClock(m_platform.clock);
    TimerLoop = new TTimer(this, 5000, false);
    TimerBlinkIcono = new TTimer(this, 500, false);
    TimerINI->setObjectName(QStringLiteral("TimerINI"));
    Timer1->setObjectName(QStringLiteral("Timer1"));
    TimerLoop->setObjectName(QStringLiteral("TimerLoop"));
    TimerBlinkIcono->setObjectName(QStringLiteral("TimerBlinkIcono"));
    TimerINI->OnTimer = [this] { TimerINITimer(); };
    Timer1->OnTimer = [this] { Timer1Timer(); };
    TimerLoop->OnTimer = [this] { TimerLoopTimer(); };
    TimerBlinkIcono->OnTimer = [this] { TimerBlinkIconoTimer(); };
    for (TTimer* timer : {TimerINI, Timer1, TimerLoop, TimerBlinkIcono})
        timer->OnError = [this](const std::exception& error) {
            m_application.ShowException(error);
        };

    Beeper = new TBTBeeper(this, m_platform);
    Beeper->setObjectName(QStringLiteral("Beeper"));

    WinTaskbar = new TWinTaskbar(this, m_platform);
    WinTaskbar->setObjectName(QStringLiteral("WinTaskbar"));
    WinTaskbar->setHint(m_application.Title());
    WinTaskbar->setIcon(windowIcon());
    WinTaskbar->OnClick = [this](QObject*) { WinTaskbarClick(); };
    // A right click on the icon (a panel's context-menu request) opens the window's own menu.
    WinTaskbar->setPopUpMenu(tfXPPopUpMenu1);
    WinTaskbar->setShowIcon(false);

    m_platform.wakeTimer.OnTimeChange = [this] { clockChanged(); };

    FormCreate();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TForm1::~TForm1()
{
    m_platform.wakeTimer.OnTimeChange = nullptr;
}

void TForm1::createControls()
{
    tfXPForm1 = new TtfXPForm(this);
    tfXPForm1->setGeometry(0, 0, DesignedWidth, DesignedHeight);
    QFont barFont = font();
    barFont.setPixelSize(13);
    barFont.setBold(true);
    tfXPForm1->TitleBar = {m_application.Title(), barFont, Qt::white, QPoint(8, 7), 32};
    tfXPForm1->BottomBar = {QStringLiteral("Activada?"), barFont, Qt::white, QPoint(30, 8), 32};

    Label1 = placed(new QLabel(QStringLiteral("Son las:"), tfXPForm1), "Label1", 36, 38);
    Label2 = placed(new QLabel(tfXPForm1), "Label2", 85, 38);
    Label2->setMinimumWidth(40);
    Label6 = placed(new TLinkLabel(QStringLiteral("[+]"), tfXPForm1), "Label6", 127, 33);
    setLinkStyle(*Label6);
    Label6->setToolTip(QStringLiteral("Menú"));
    Label6->OnClick = [this] { Label6Click(); };
    // The accelerator of "&Alarma a las:" is the action's Alt+A; the label only shows it.
    Label3 =
        placed(new QLabel(QStringLiteral("<u>A</u>larma a las:"), tfXPForm1), "Label3", 24, 58);
    Label3->setAccessibleName(QStringLiteral("Alarma a las:"));
    Label4 = placed(new TLinkLabel(QStringLiteral("???"), tfXPForm1), "Label4", 96, 58);
    setLinkStyle(*Label4);
    Label4->setToolTip(QStringLiteral("Click aquí para configurar la hora de la alarma"));
    Label4->setMinimumWidth(40);
    Label4->OnClick = [this] { ConfigurarAlarma->trigger(); };
    Label5 =
        placed(new TLinkLabel(QStringLiteral("Configurar acción"), tfXPForm1), "Label5", 34, 78);
    setLinkStyle(*Label5);
    Label5->setToolTip(QStringLiteral("Click aquí para configurar la acción"));
    Label5->OnClick = [this] { ConfigurarAccion->trigger(); };

    CheckBox1 = placed(new TCheckBox(tfXPForm1), "CheckBox1", 104, 103);
    CheckBox1->setToolTip(QStringLiteral("Chequear para activar"));
    CheckBox1->setAccessibleName(CheckBox1->toolTip());
    connect(CheckBox1, &QCheckBox::toggled, this, [this] { CheckBox1Click(); });
    // The window opens on the arm box, as the design's does, whose labels took no focus.
    CheckBox1->setFocus();
}

void TForm1::createActions()
{
    auto action = [this](const char* name, const QString& caption,
                         const QList<QKeySequence>& shortcuts, void (TForm1::*execute)()) {
        auto* created = new QAction(caption, this);
        created->setObjectName(QString::fromLatin1(name));
        created->setShortcuts(shortcuts);
        created->setShortcutContext(Qt::WindowShortcut);
        connect(created, &QAction::triggered, this, execute);
        addAction(created);
        return created;
    };
    ConfigurarAlarma =
        action("ConfigurarAlarma", QStringLiteral("Configurar alarma"),
               {QKeySequence(Qt::ALT | Qt::Key_A), QKeySequence(Qt::CTRL | Qt::Key_A)},
               &TForm1::ConfigurarAlarmaExecute);
    ConfigurarAccion =
        action("ConfigurarAccion", QStringLiteral("Configurar accion"),
               {QKeySequence(Qt::ALT | Qt::Key_C), QKeySequence(Qt::CTRL | Qt::Key_C)},
               &TForm1::ConfigurarAccionExecute);
    Ocultar = action("Ocultar", QStringLiteral("Ocultar"),
                     {QKeySequence(Qt::CTRL | Qt::Key_O), QKeySequence(Qt::CTRL | Qt::Key_I)},
                     &TForm1::OcultarExecute);
    Mostrar = action("Mostrar", QStringLiteral("Mostrar"), {}, &TForm1::MostrarExecute);
}

void TForm1::createMenu()
{
    tfXPPopUpMenu1 = new TtfXPPopUpMenu(this);
    tfXPPopUpMenu1->setObjectName(QStringLiteral("tfXPPopUpMenu1"));
    QFont sideFont;
    sideFont.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
    sideFont.setPixelSize(11);
    sideFont.setBold(true);
    tfXPPopUpMenu1->Sidebar = {m_application.Title(),
                               sideFont,
                               Qt::white,
                               QColor(rgbFromColorRef(16752190)),
                               Qt::blue,
                               20,
                               -4};
    tfXPPopUpMenu1->ItemStartColor = QColor(rgbFromColorRef(15193038));
    tfXPPopUpMenu1->ItemEndColor = QColor(rgbFromColorRef(15193038));
    tfXPPopUpMenu1->BackgroundColor = QColor(rgbFromColorRef(16251129));
    tfXPPopUpMenu1->TextColor = Qt::black;
    tfXPPopUpMenu1->BorderColor = QColor(rgbFromColorRef(10252659));
    tfXPPopUpMenu1->applySkin();

    auto item = [this](const char* name, const QString& caption, void (TForm1::*handler)()) {
        QAction* added = tfXPPopUpMenu1->addAction(caption);
        added->setObjectName(QString::fromLatin1(name));
        connect(added, &QAction::triggered, this, handler);
        return added;
    };
    Ocultar1 = item("Ocultar1", QStringLiteral("Minimizar a la barra de notificación"),
                    &TForm1::OcultarExecute);
    tfXPPopUpMenu1->addSeparator()->setObjectName(QStringLiteral("N2"));
    Crditos1 = item("Crditos1", QStringLiteral("Acerca de..."), &TForm1::Crditos1Click);
    MegustaesteprogramaQuierodonar1 = item("MegustaesteprogramaQuierodonar1",
                                           QStringLiteral("Me gusta este programa! Quiero donar"),
                                           &TForm1::MegustaesteprogramaQuierodonar1Click);
    Msprogramas1 =
        item("Msprogramas1", QStringLiteral("Más programas..."), &TForm1::Msprogramas1Click);
    tfXPPopUpMenu1->addSeparator()->setObjectName(QStringLiteral("N1"));
    Cerrar1 = item("Cerrar1", QStringLiteral("Salir"), &TForm1::Cerrar1Click);
}

TForm2& TForm1::timeDialog()
{
    if (!m_timeDialog) {
        m_timeDialog = new TForm2(this, m_platform);
        // It shows the time of the last clock tick, as if it had been given every tick.
        m_timeDialog->Label2->setText(Label2->text());
    }
    return *m_timeDialog;
}

TForm3& TForm1::actionDialog()
{
    if (!m_actionDialog)
        m_actionDialog = new TForm3(this, m_platform, *Beeper);
    return *m_actionDialog;
}

AlarmAction TForm1::actionSettings() const
{
    return m_actionDialog ? m_actionDialog->alarmAction() : TForm3::actionAtStart();
}

void TForm1::FormCreate()
{
    // Fixed, so tiling window managers float it at this size instead of filling the screen.
    setFixedSize(ShownWidth, height());
    m_application.setHintPause(300);
    m_application.setHintHidePause(10000);
}

void TForm1::TimerINITimer()
{
    TimerINI->setEnabled(false);
    Timer1Timer();
    // The preset follows the melody list's selection, which a list not yet built has at start.
    if (m_actionDialog)
        m_actionDialog->ComboBox1Change();
    else
        Beeper->setDefaultSound(TForm3::PresetAtStart);
    handleMinutesArgument();
}

void TForm1::handleMinutesArgument()
{
    const QString parameter = m_firstParameter.trimmed();
    if (parameter.isEmpty())
        return;
    const auto minutes = static_cast<quint16>(StrToIntDef(parameter, 0));
    if (minutes == 0)
        return;
    // Beyond a day the alarm minute would come round more than once; refuse rather than guess.
    if (minutes >= MinutesPerDay) {
        m_platform.dialogs.MessageBoxA(this,
                                       QStringLiteral("Los minutos tienen que ser de 1 a 1439."),
                                       QStringLiteral("Error"), MB_OK | MB_ICONERROR);
        return;
    }
    const QTime now = m_platform.clock.currentTime();
    const int alarmMinuteOfDay = (now.hour() * 60 + now.minute() + minutes) % MinutesPerDay;
    const int hour = alarmMinuteOfDay / 60;
    const int minute = alarmMinuteOfDay % 60;

    Label4->setText(TimeText(hour, minute));
    timeDialog().setAlarmTime(hour, minute);
    actionDialog().chooseSilentShutdown();
    CheckBox1->setChecked(true);
}

void TForm1::Timer1Timer()
{
    keepWithinReach();
    const QDateTime current = m_platform.clock.currentDateTime();
    const QTime now = current.time();
    const QString shown = TimeText(now.hour(), now.minute());
    // Painting at once matters only when the minute moved on: an unchanged repaint would cost
    // a round trip to the display server on every tick.
    const bool changed = Label2->text() != shown;
    Label2->setText(shown);
    if (m_timeDialog)
        m_timeDialog->Label2->setText(shown);
    if (isVisible() && changed)
        Label2->repaint();
    if (!CheckBox1->isChecked())
        return;
    const QTime alarm = StrToTime(Label4->text());
    const LateAlarm::Catch late = m_lateAlarm.check(current, alarm, actionSettings().shutdown);
    if ((alarm.hour() == now.hour() && alarm.minute() == now.minute()) ||
        late == LateAlarm::Catch::Fire)
        fire(alarm);
    else if (late == LateAlarm::Catch::DropShutdown)
        CheckBox1->setChecked(false);
    else if (late == LateAlarm::Catch::Skip)
        updateWakeTimer(); // the minute passed: the timer goes to the next day's
    else if ((now.secsTo(alarm) + 86400) % 86400 <= 60)
        Beeper->Prepare(); // the alarm minute is next: its first note must not be late
}

void TForm1::fire(QTime alarm)
{
    const AlarmAction action = actionSettings();
    if (!isVisible())
        TimerBlinkIcono->setEnabled(true);
    else if (isMinimized())
        flashTaskbarButton();
    if (action.loop) {
        Timer1->setEnabled(false);
        TimerLoop->setEnabled(true);
        updateWakeTimer();
        m_alarmWake.setRinging(true);
        m_audibleAlarm.ringing(alarm, action);
        TimerLoopTimer();
    } else {
        CheckBox1->setChecked(false);
        m_audibleAlarm.ringing(alarm, action);
        if (action.speaker)
            Beeper->Play();
    }
    if (action.message)
        m_platform.dialogs.MessageBoxA(nullptr, *action.message, m_application.Title(),
                                       MB_OK | MB_ICONINFORMATION);
    // The message box runs events until it is closed, the action dialog's among them: what
    // follows does what the settings say by then.
    const AlarmAction then = actionSettings();
    if (then.wav)
        m_platform.multimedia.sndPlaySound(WavFile, SND_ASYNC);
    if (then.programPath)
        m_platform.shell.ShellExecute(this, QString(), *then.programPath, QString(), QString(),
                                      SW_SHOWNORMAL);
    if (!TimerLoop->Enabled())
        m_audibleAlarm.quiet(); // it has played once
    if (then.shutdown)
        shutDown(then.forcedShutdown);
    if (then.closeAfterwards)
        m_application.Terminate();
}

void TForm1::TimerLoopTimer()
{
    keepWithinReach();
    const AlarmAction action = actionSettings();
    if (action.speaker)
        Beeper->Play();
    if (action.wav)
        m_platform.multimedia.sndPlaySound(WavFile, SND_ASYNC);
}

void TForm1::CheckBox1Click()
{
    TimerLoop->setEnabled(false);
    Timer1->setEnabled(true);
    m_lateAlarm.watchFrom(m_platform.clock.currentDateTime());
    m_alarmWake.setRinging(false);
    m_audibleAlarm.quiet();
    if (const std::optional<QTime> alarm = armedAlarmTime())
        m_audibleAlarm.armed(*alarm, actionSettings());
    updateSleepGuard();
    updateWakeTimer();
}

// The alarm time while the box is ticked; an alarm time that can never match is none.
std::optional<QTime> TForm1::armedAlarmTime() const
{
    if (!CheckBox1->isChecked())
        return std::nullopt;
    try {
        return StrToTime(Label4->text());
    } catch (const EConvertError&) {
        return std::nullopt;
    }
}

// An idle suspend would keep an armed or looping alarm (and the shutdown timer) from going off;
// the box is ticked in exactly those states.
void TForm1::updateSleepGuard()
{
    if (const std::optional<QTime> alarm = armedAlarmTime())
        m_platform.sleepGuard.PowerSetRequest(AudibleAlarm::name(*alarm));
    else
        m_platform.sleepGuard.PowerClearRequest();
}

// Waiting for its minute, an alarm someone must hear or see wakes a sleeping computer; a looping
// one has come already.
void TForm1::updateWakeTimer()
{
    const bool waiting = !TimerLoop->Enabled() && AlarmWake::needsWaking(actionSettings());
    m_alarmWake.follow(waiting ? armedAlarmTime() : std::nullopt);
}

// After a resume or a step of the wall clock the shown time and the alarm check cannot wait for
// the next tick, and the ticks lost their phase; a looping alarm keeps its clock stopped.
void TForm1::clockChanged()
{
    if (Timer1->Enabled()) {
        Timer1->rephase();
        Timer1->Tick();
    }
    updateWakeTimer();
}

void TForm1::WinTaskbarClick()
{
    if (TimerLoop->Enabled()) {
        TimerLoop->setEnabled(false);
        CheckBox1->setChecked(false);
    }
    TimerBlinkIcono->setEnabled(false);
    Timer1->setEnabled(true);
    Mostrar->trigger();
}

// The taskbar marks a minimised window until it is activated, as the blink marks the tray icon.
void TForm1::flashTaskbarButton()
{
    FLASHWINFO flash;
    flash.cbSize = sizeof flash;
    flash.hwnd = this;
    flash.dwFlags = FLASHW_TRAY | FLASHW_TIMERNOFG;
    m_platform.notifyArea.FlashWindowEx(flash);
}

// A tray host that went away took the way back to a hidden window with it; the window comes back
// minimised. Checked on the ticks that run anyway, so it costs no wake-up of its own.
void TForm1::keepWithinReach()
{
    if (!isHidden() || !WinTaskbar->ShowIcon() || m_platform.notifyArea.isAvailable())
        return;
    showMinimized();
    // An alarm that blinked the icon goes on marking the taskbar button instead.
    if (TimerBlinkIcono->Enabled()) {
        TimerBlinkIcono->setEnabled(false);
        flashTaskbarButton();
    }
}

void TForm1::SecondStartAlert()
{
    if (isVisible() && !isMinimized()) {
        QApplication::alert(this);
        return;
    }
    WinTaskbarClick();
    setWindowState(windowState() & ~Qt::WindowMinimized);
    SetForegroundWindow(this);
}

void TForm1::shutDown(bool forced)
{
    OSVERSIONINFO version{};
    version.dwOSVersionInfoSize = sizeof version;
    m_platform.kernel.GetVersionEx(&version);
    if (version.dwPlatformId == VER_PLATFORM_WIN32_NT) {
        ApagarNT(forced);
        return;
    }
    if (forced) {
        m_platform.power.ExitWindowsEx(EWX_LOGOFF, 0);
        m_platform.kernel.Sleep(10000);
    }
    m_platform.power.ExitWindowsEx(EWX_SHUTDOWN, 0);
    m_application.Terminate();
}

void TForm1::ApagarNT(bool force)
{
    HANDLE token = 0;
    m_platform.power.OpenProcessToken(TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token);
    TOKEN_PRIVILEGES privileges{};
    if (m_platform.power.LookupPrivilegeValue(nullptr, SE_SHUTDOWN_NAME,
                                              &privileges.Privileges[0].Luid)) {
        privileges.PrivilegeCount = 1;
        privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        m_platform.power.AdjustTokenPrivileges(token, FALSE, privileges);
    }
    m_platform.power.ExitWindowsEx(EWX_SHUTDOWN | EWX_POWEROFF | (force ? EWX_FORCE : 0), 0);
}

void TForm1::ConfigurarAlarmaExecute()
{
    if (timeDialog().exec() == QDialog::Accepted) {
        Label4->setText(m_timeDialog->alarmTimeText());
        m_lateAlarm.watchFrom(m_platform.clock.currentDateTime());
        updateSleepGuard();
        updateWakeTimer();
    }
}

void TForm1::ConfigurarAccionExecute()
{
    actionDialog().exec();
    updateWakeTimer(); // whether the alarm needs waking the computer may have changed
}

void TForm1::OcultarExecute()
{
    // Without a notification area a hidden window could not be brought back.
    if (m_platform.notifyArea.isAvailable())
        hide();
    else
        m_platform.notifyArea.afterPendingRequests(*this, [this] { showMinimized(); });
}

void TForm1::MostrarExecute()
{
    show();
}

void TForm1::Label6Click()
{
    tfXPPopUpMenu1->popup(mapToGlobal(Label6->mapTo(this, QPoint(0, 0))));
}

void TForm1::contextMenuEvent(QContextMenuEvent* event)
{
    tfXPPopUpMenu1->popup(event->globalPos());
}

void TForm1::TimerBlinkIconoTimer()
{
    if (m_blinkPhase) {
        m_blinkPhase = false;
        WinTaskbar->setIcon(windowIcon());
    } else {
        m_blinkPhase = true;
        // Decoded at the first blink: few alarms ring with the window hidden in the tray.
        if (Image1.isNull())
            Image1 = BlinkIcon();
        WinTaskbar->setIcon(Image1);
    }
}

void TForm1::FormHide()
{
    WinTaskbar->setShowIcon(true);
}

void TForm1::FormShow()
{
    WinTaskbar->setShowIcon(false);
}

// The window manager's close (Alt+F4, the taskbar's close) hides the window as "Ocultar" does;
// only quitting closes it.
void TForm1::closeEvent(QCloseEvent* event)
{
    if (m_application.Terminated()) {
        QWidget::closeEvent(event);
        return;
    }
    event->ignore();
    OcultarExecute();
}

// Minimising and restoring reach Qt as spontaneous hide and show events; only the program's own
// hiding and showing move the window to and from the notification area. Quitting hides it too,
// and must not put the icon there on the way out.
void TForm1::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous() && !m_application.Terminated())
        FormHide();
}

void TForm1::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TForm1::Crditos1Click()
{
    if (!m_aboutDialog)
        m_aboutDialog = new TFormAcerca(this, m_platform);
    m_aboutDialog->exec();
}

void TForm1::openWebPage(const char* address)
{
    m_platform.shell.ShellExecute(nullptr, QStringLiteral("open"), QString::fromUtf8(address),
                                  QString(), QString(), SW_SHOWNORMAL);
}

void TForm1::MegustaesteprogramaQuierodonar1Click()
{
    openWebPage(BuildSettings::donationsUrl);
}

void TForm1::Msprogramas1Click()
{
    openWebPage(BuildSettings::programsUrl);
}

void TForm1::Cerrar1Click()
{
    m_application.Terminate();
}
