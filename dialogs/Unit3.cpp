/*
 * Lets the user choose what happens when the alarm goes off, and keeps those choices in the
 * controls themselves: alarmAction reads them afresh at each call, so OK has nothing to copy.
 * Changes therefore count at once, and Cancel has to undo them from m_snapshot, which FormActivate
 * fills at construction and at each new showing. Some radio buttons, selected by hand or from
 * code, run handlers that enable or clear the loop box. The event filter adds what the plain
 * controls lack: trying the melody, and opening the program chooser and the message prompt.
 */
#include "dialogs/Unit3.h"

#include "forms/Forms.h"
#include "forms/PopupMenus.h"
#include "platform/Platform.h"
#include "sound/BTOdeum.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>

namespace {

// Also ends up in the first snapshot as programPath, so cancelling after a first pick brings this
// prompt back.
const QString ProgramPrompt = QStringLiteral("Clickear aquí para elegir el programa");

// Selecting a radio button from code clears the others of its group and runs its click handler;
// clearing it runs nothing and may leave the group with none selected.
void setRadioChecked(QRadioButton* button, bool checked)
{
    if (checked || !button->isChecked()) {
        button->setChecked(checked);
        return;
    }
    // Qt ignores setChecked(false) on the selected button of an auto-exclusive group, so the
    // button leaves the group for the moment it is cleared.
    button->setAutoExclusive(false);
    button->setChecked(false);
    button->setAutoExclusive(true);
}

// Runs the handler when the button becomes selected, by the user or by code.
void onSelected(QRadioButton* button, TForm3* form, void (TForm3::*handler)())
{
    // toggled also fires when a button loses the selection, hence the test; it does not fire when
    // a selected button is selected again. With the form as context, the connection ends when the
    // form is destroyed.
    QObject::connect(button, &QRadioButton::toggled, form, [form, handler](bool checked) {
        if (checked)
            (form->*handler)();
    });
}

} // namespace

// The initialisers run in the header's order of declaration, and later ones use earlier ones: the
// group boxes must exist before the controls they parent, and PopupMenu1 before its two actions.
// Keep that order when adding a member.
TForm3::TForm3(QWidget* owner, Platform& platform, TBTBeeper& beeper)
    : QDialog(owner), BitBtn1(new QPushButton(QStringLiteral("&OK"), this)),
      BitBtn2(new QPushButton(QStringLiteral("&Cancelar"), this)),
      GroupBox1(new QGroupBox(QStringLiteral("Reproducir sonido"), this)),
      CheckBoxSpeaker(new QCheckBox(QStringLiteral("Speaker"), GroupBox1)),
      ComboBox1(new QComboBox(GroupBox1)),
      CheckBoxWav(new QCheckBox(QStringLiteral("Archivo wav"), GroupBox1)),
      CheckBoxLoop(new QCheckBox(QStringLiteral("Loop hasta recibir respuesta"), GroupBox1)),
      GroupBox2(new QGroupBox(QStringLiteral("Acciones adicionales"), this)),
      RadioButtonProg(new QRadioButton(QStringLiteral("Ejecutar programa"), GroupBox2)),
      StaticText1(new QLabel(ProgramPrompt, GroupBox2)),
      RadioButtonApagar(new QRadioButton(QStringLiteral("Apagar el sistema"), GroupBox2)),
      RadioButtonMsg(new QRadioButton(QStringLiteral("Mostrar un mensaje"), GroupBox2)),
      RadioButtonNinguna(new QRadioButton(QStringLiteral("Ninguna, solo sonido"), GroupBox2)),
      Check_cerrarProg(new QCheckBox(QStringLiteral("Cerrar Zumbeta después"), GroupBox2)),
      PopupMenu1(new QMenu(this)),
      Apagadonormal1(PopupMenu1->addAction(QStringLiteral("Apagado normal"))),
      Forzarapagado1(
          PopupMenu1->addAction(QStringLiteral("Forzar apagado (Mata las aplicaciones abiertas)"))),
      m_platform(platform), m_beeper(beeper)
{
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("Configuración de la acción"));
    // A title bar without buttons: the dialog is left through OK, Cancel or Esc.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(311, 320);
    setAlphaBlendValue(*this, 230);
    // Must come before the controls are placed: Sizing::ToContents measures each caption in the
    // font inherited from the dialog.
    setFont(FormFont());

    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(216, 14, 81, 45);
    BitBtn1->setDefault(true);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);

    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setGeometry(216, 67, 81, 45);
    connect(BitBtn2, &QPushButton::clicked, this, &TForm3::reject);

    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(16, 8, 185, 105);

    const AlarmAction initial = actionAtStart();
    placed(CheckBoxSpeaker, "CheckBoxSpeaker", 16, 24, Sizing::ToContents);
    CheckBoxSpeaker->setToolTip(
        QStringLiteral("Utiliza el speaker interno de la PC (si está disponible)"));
    CheckBoxSpeaker->setChecked(initial.speaker);

    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    QFont listFont(QStringLiteral("Arial"));
    listFont.setPixelSize(9);
    ComboBox1->setFont(listFont);
    ComboBox1->setFrame(false);
    for (const QString& name : BTOdeum::PresetNames())
        ComboBox1->addItem(name);
    // List positions double as preset numbers, because the names were added in the order of
    // PresetNames.
    ComboBox1->setCurrentIndex(PresetAtStart);
    // The height comes from the size hint, so the small list font has to be set by now.
    ComboBox1->setGeometry(88, 24, 81, ComboBox1->sizeHint().height());
    ComboBox1->setToolTip(
        QStringLiteral("Pulsar el boton secundario del mouse para testear el sonido"));
    // Only the user's pick changes the preset: Cancel re-selects the entry without applying it.
    connect(ComboBox1, &QComboBox::activated, this, &TForm3::ComboBox1Change);
    ComboBox1->installEventFilter(this);

    placed(CheckBoxWav, "CheckBoxWav", 16, 48, Sizing::ToContents);
    CheckBoxWav->setToolTip(QStringLiteral("Reproduce el sonido \"sonido.wav\" que está en la "
                                           "carpeta del programa o en ~/.local/share/zumbeta"));
    CheckBoxWav->setChecked(initial.wav);

    placed(CheckBoxLoop, "CheckBoxLoop", 16, 72, Sizing::ToContents);
    CheckBoxLoop->setToolTip(QStringLiteral(
        "Continua realizando la acción solicitada hasta recibir respuesta del usuario"));
    CheckBoxLoop->setChecked(initial.loop);

    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    GroupBox2->setGeometry(16, 120, 281, 185);

    placed(RadioButtonProg, "RadioButtonProg", 16, 24, Sizing::ToContents);
    onSelected(RadioButtonProg, this, &TForm3::RadioButtonProgClick);
    RadioButtonProg->installEventFilter(this);

    StaticText1->setObjectName(QStringLiteral("StaticText1"));
    StaticText1->setGeometry(32, 42, 233, 25);
    // A file name is shown as it is, never read as markup.
    StaticText1->setTextFormat(Qt::PlainText);
    StaticText1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    QFont linkFont = StaticText1->font();
    linkFont.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
    StaticText1->setFont(linkFont);
    setLinkStyle(*StaticText1);
    StaticText1->installEventFilter(this);

    placed(RadioButtonApagar, "RadioButtonApagar", 16, 72, Sizing::ToContents);
    RadioButtonApagar->setToolTip(
        QStringLiteral("Pulsar el boton derecho para configurar el tipo de apagado"));
    RadioButtonApagar->setContextMenuPolicy(Qt::CustomContextMenu);
    // The signal gives the point in the button's own coordinates, while popup wants it on the
    // screen.
    connect(RadioButtonApagar, &QWidget::customContextMenuRequested, this,
            [this](QPoint at) { PopupMenu1->popup(RadioButtonApagar->mapToGlobal(at)); });
    keepPopupOfItsWindow(*PopupMenu1);
    onSelected(RadioButtonApagar, this, &TForm3::RadioButtonApagarClick);

    placed(RadioButtonMsg, "RadioButtonMsg", 16, 96, Sizing::ToContents);
    RadioButtonMsg->installEventFilter(this);

    placed(RadioButtonNinguna, "RadioButtonNinguna", 16, 120, Sizing::ToContents);
    RadioButtonNinguna->setToolTip(QStringLiteral("No realizar acciones adicionales"));
    onSelected(RadioButtonNinguna, this, &TForm3::RadioButtonNingunaClick);

    placed(Check_cerrarProg, "Check_cerrarProg", 17, 160, Sizing::ToContents);
    Check_cerrarProg->setToolTip(
        QStringLiteral("Cierra este programa después de que se dispara la alarma"));
    // Set before the connection is made: a start value of true would otherwise run
    // Check_cerrarProgClick and clear the loop box.
    Check_cerrarProg->setChecked(initial.closeAfterwards);
    connect(Check_cerrarProg, &QCheckBox::toggled, this, &TForm3::Check_cerrarProgClick);

    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Apagadonormal1->setObjectName(QStringLiteral("Apagadonormal1"));
    Forzarapagado1->setObjectName(QStringLiteral("Forzarapagado1"));
    // An action group is exclusive by default, so checking one shutdown type clears the other and
    // alarmAction needs to read only Forzarapagado1.
    auto* shutdownTypes = new QActionGroup(PopupMenu1);
    for (QAction* item : {Apagadonormal1, Forzarapagado1}) {
        item->setCheckable(true);
        shutdownTypes->addAction(item);
    }
    (initial.forcedShutdown ? Forzarapagado1 : Apagadonormal1)->setChecked(true);
    connect(Apagadonormal1, &QAction::triggered, this, &TForm3::Apagadonormal1Click);
    connect(Forzarapagado1, &QAction::triggered, this, &TForm3::Forzarapagado1Click);

    // Cancel before the first showing puts back the values at start.
    FormActivate();
}

// Fields not set here keep the defaults of AlarmAction: false, or no value for the message and the
// program. The constructor takes its check boxes and the shutdown type from this result.
AlarmAction TForm3::actionAtStart()
{
    AlarmAction action;
    action.loop = true;
    action.speaker = true;
    return action;
}

// The values are listed in the order of Snapshot's fields; a field added there needs its value at
// the same position here.
void TForm3::FormActivate()
{
    m_snapshot = {CheckBoxSpeaker->isChecked(), CheckBoxWav->isChecked(),
                  CheckBoxLoop->isChecked(),    RadioButtonProg->isChecked(),
                  StaticText1->text(),          RadioButtonApagar->isChecked(),
                  ComboBox1->currentIndex()};
}

// Restores the controls without closing the dialog; reject does both.
void TForm3::BitBtn2Click()
{
    CheckBoxSpeaker->setChecked(m_snapshot.speaker);
    CheckBoxWav->setChecked(m_snapshot.wav);
    CheckBoxLoop->setChecked(m_snapshot.loop);
    // Selecting a button here also runs its handler. If the snapshot has the program and the user
    // has since picked shutdown, this call selects RadioButtonProg, which clears RadioButtonApagar
    // and enables the loop box; the shutdown call below then finds its button already clear.
    setRadioChecked(RadioButtonProg, m_snapshot.program);
    StaticText1->setText(m_snapshot.programPath);
    setRadioChecked(RadioButtonApagar, m_snapshot.shutdown);
    ComboBox1->setCurrentIndex(m_snapshot.listPosition);
}

// Restores first, so that whoever waits for the dialog to finish already reads the restored
// settings.
void TForm3::reject()
{
    BitBtn2Click();
    QDialog::reject();
}

AlarmAction TForm3::alarmAction() const
{
    AlarmAction action;
    action.loop = CheckBoxLoop->isChecked();
    action.speaker = CheckBoxSpeaker->isChecked();
    action.wav = CheckBoxWav->isChecked();
    // A reminder of blanks alone counts as none, but one with text is passed on untrimmed: " tea "
    // keeps its blanks.
    if (RadioButtonMsg->isChecked() && !AlarmMessage.trimmed().isEmpty())
        action.message = AlarmMessage;
    if (RadioButtonProg->isChecked())
        action.programPath = StaticText1->text();
    action.shutdown = RadioButtonApagar->isChecked();
    // Reported whether or not shutdown is chosen, so it means something only together with
    // action.shutdown.
    action.forcedShutdown = Forzarapagado1->isChecked();
    action.closeAfterwards = Check_cerrarProg->isChecked();
    return action;
}

// Selecting RadioButtonApagar also runs RadioButtonApagarClick, unless it was selected already, so
// the loop box ends up cleared and disabled. CheckBoxWav is left as it is.
void TForm3::chooseSilentShutdown()
{
    CheckBoxSpeaker->setChecked(false);
    RadioButtonApagar->setChecked(true);
}

// Turns the selected text back into a preset number by comparing names. A text that matches none
// leaves the beeper's sound alone; of two equal names the later would win.
void TForm3::ComboBox1Change()
{
    const auto& names = BTOdeum::PresetNames();
    for (int preset = 0; preset < PresetCount; ++preset) {
        if (ComboBox1->currentText() == names[static_cast<size_t>(preset)])
            m_beeper.setDefaultSound(preset);
    }
}

void TForm3::ComboBox1ContextPopup()
{
    // The mixer shows the melody being tried by its name.
    m_platform.soundOutput.nameSounds(ComboBox1->currentText());
    m_beeper.Play();
}

void TForm3::StaticText1Click()
{
    OpenFileRequest request;
    request.title = QStringLiteral("Elegir Programa");
    request.initialDir = QStringLiteral("/");
    request.executablesOnly = true;
    request.fileMustExist = true;
    // No value means that the chooser was cancelled: path, tooltip and selection all stay as they
    // were.
    const std::optional<QString> chosen = m_platform.dialogs.OpenFile(this, request);
    if (!chosen)
        return;
    StaticText1->setText(*chosen);
    // The label has a fixed width, so a long path may be cut off there; the tooltip carries it
    // whole.
    StaticText1->setToolTip(*chosen);
    RadioButtonProg->setChecked(true);
}

void TForm3::RadioButtonProgClick()
{
    // Only makes the box available again; a tick cleared by choosing shutdown does not come back.
    CheckBoxLoop->setEnabled(true);
}

void TForm3::RadioButtonApagarClick()
{
    // Disabling alone would not do: a disabled box keeps its tick, and alarmAction would still
    // report the loop.
    CheckBoxLoop->setChecked(false);
    CheckBoxLoop->setEnabled(false);
}

void TForm3::RadioButtonNingunaClick()
{
    CheckBoxLoop->setEnabled(true);
}

void TForm3::RadioButtonMsgMouseDown()
{
    // The prompt starts empty each time, without the earlier reminder. Cancelling it erases that
    // reminder, and alarmAction then gives no message.
    QString message;
    const bool confirmed = m_platform.dialogs.InputQuery(
        this, QStringLiteral("Mostrar un mensaje"),
        QStringLiteral("Escribe el mensaje que quieras que Zumbeta te recuerde:"), message);
    AlarmMessage = confirmed ? message : QString();
}

void TForm3::Check_cerrarProgClick()
{
    CheckBoxLoop->setEnabled(!Check_cerrarProg->isChecked());
    // Clears the loop on both changes. With the loop on, ticking and then unticking this box
    // leaves the loop enabled but off.
    CheckBoxLoop->setChecked(false);
}

void TForm3::Apagadonormal1Click()
{
    // A click has already checked the item when triggered arrives; the call matters when the
    // method is called directly.
    Apagadonormal1->setChecked(true);
}

void TForm3::Forzarapagado1Click()
{
    Forzarapagado1->setChecked(true);
}

void TForm3::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    setOkCancelGlyphs(*BitBtn1, *BitBtn2);
    m_beeper.Prepare(); // a right click on the melody list plays at once
    // Only a new showing takes the snapshot, not a return from the chooser or the prompt.
    if (!event->spontaneous())
        FormActivate();
}

// Returning true keeps the event from the watched control, false lets the control handle it as
// well.
bool TForm3::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ComboBox1 && event->type() == QEvent::ContextMenu) {
        ComboBox1ContextPopup();
        return true;
    }
    // Acts on the release and only inside the label, so dragging off it before letting go calls
    // the click off.
    if (watched == StaticText1 && event->type() == QEvent::MouseButtonRelease) {
        const auto& mouse = static_cast<const QMouseEvent&>(*event);
        if (mouse.button() == Qt::LeftButton &&
            StaticText1->rect().contains(mouse.position().toPoint()))
            StaticText1Click();
        return false;
    }
    // The label above answers only the mouse; Space on this button is the keyboard's way to the
    // chooser.
    if (watched == RadioButtonProg && event->type() == QEvent::KeyPress &&
        static_cast<const QKeyEvent&>(*event).key() == Qt::Key_Space) {
        // The chooser takes the key's release, so the button must not see the press either:
        // it would stay pressed down. A confirmed choice selects the button itself.
        StaticText1Click();
        return true;
    }
    // A press of any mouse button opens the prompt, but only the left one goes on to select.
    if (watched == RadioButtonMsg && event->type() == QEvent::MouseButtonPress) {
        RadioButtonMsgMouseDown();
        // The prompt took the button's release, so the click is completed here.
        if (static_cast<const QMouseEvent&>(*event).button() == Qt::LeftButton) {
            RadioButtonMsg->setFocus(Qt::MouseFocusReason);
            // Selected even after a cancelled prompt; the message is then empty and alarmAction
            // leaves it out.
            RadioButtonMsg->setChecked(true);
        }
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
