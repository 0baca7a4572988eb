/*
 * Runs two dialogs, one for the alarm time and one for the alarm's action, over fake system
 * services and checks what a user would see and what the program would read back. Each test
 * function builds its own Setup, so nothing carries over from one test or data row to the next.
 * Replies for the file chooser and the text prompt are queued in the fake before the click that
 * needs them, and the fake's records of message boxes, requests and notes are read afterwards.
 * Mouse and keyboard steps come after open(), because showing a dialog also sets its focus and
 * takes the snapshot that Cancel returns to.
 */
#include "dialogs/Unit2.h"
#include "dialogs/Unit3.h"
#include "sound/BTOdeum.h"
#include "tests/fakes/FakePlatform.h"

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

namespace {

// The dialogs as the program builds them: owned by a main window, the action dialog beside the
// beeper, all of them over the fake system.
struct Setup {
    // The owner is shown at a known place away from the screen corner. Its centre is near (349,
    // 209), so the 320-pixel-high action dialog, centred there, still starts about 49 pixels below
    // the top.
    Setup()
    {
        owner.setGeometry(200, 150, 300, 120);
        owner.show();
    }

    // Member order matters. The fake comes first because the beeper and both forms are built on
    // its platform, and the owner comes before the forms it is parent to. Destruction runs
    // backwards, so the forms leave their parent before it goes and the owner never tries to
    // delete members of this struct.
    FakePlatform fake;
    QWidget owner;
    TBTBeeper beeper{nullptr, fake.platform};
    TForm2 form2{&owner, fake.platform};
    TForm3 form3{&owner, fake.platform, beeper};
};

// Serves both as the start text of the program label and as the text expected back after Cancel.
// It is also the label's accessible name in controls_data.
const QString ProgramPrompt = QStringLiteral("Clickear aquí para elegir el programa");
const QString MessageTitle = QStringLiteral("Mostrar un mensaje");
const QString MessagePrompt =
    QStringLiteral("Escribe el mensaje que quieras que Zumbeta te recuerde:");
// Compared character for character, including the blank before the closing bracket. The wording
// names 0 to 23, but the rows of okChecksTheTime_data also accept 24 and turn it into 0; minutes
// treat 60 the same way.
const QString HourMessage = QStringLiteral("La hora no es correcta. (Tiene que ser de 0 a 23 )");
const QString MinuteMessage =
    QStringLiteral("Los minutos no son correctos. (Tiene que ser de 0 a 59 )");

// Builds the list of notes the fake kernel should have recorded after a preset is played, in
// melody order. Rests are left out, so a test that compares with this list checks the sounded
// notes and their lengths, not the silences between them.
std::vector<FakeKernel::Note> notesOf(TPresetSound preset)
{
    std::vector<FakeKernel::Note> notes;
    for (const TNote& note : BTOdeum::Melody(preset)) {
        if (note.frequency != RestFrequency)
            notes.push_back({note.frequency, static_cast<DWORD>(note.duration)});
    }
    return notes;
}

// Reads the name a screen reader would get. A control without an accessible interface gives an
// empty string, so a row expecting a name fails on the comparison instead of crashing on a null
// pointer.
QString accessibleName(QWidget* control)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

// An empty name stands for "no radio button" in the data rows and gives null. It must not reach
// findChild, where a null name matches any radio button and would return the first one.
QRadioButton* radioNamed(TForm3& form, const QString& name)
{
    return name.isEmpty() ? nullptr : form.findChild<QRadioButton*>(name);
}

// Gives the object name of the ticked radio button inside GroupBox2, or an empty string when none
// is ticked, the same convention the data rows use. It stops at the first hit, which is enough
// because the buttons exclude one another.
QString selectedRadio(TForm3& form)
{
    for (QRadioButton* button : form.GroupBox2->findChildren<QRadioButton*>()) {
        if (button->isChecked())
            return button->objectName();
    }
    return {};
}

// Through the window, as the system delivers it: a right press there also asks for the context
// menu.
void rightClick(QWidget* control)
{
    // The click goes to the native window, not to the widget, since an event sent straight to a
    // widget would skip the step that produces the context menu request. The position is therefore
    // mapped to window coordinates. The dialog must already be open: before that windowHandle()
    // can be null.
    QWidget* window = control->window();
    QTest::mouseClick(window->windowHandle(), Qt::RightButton, {},
                      control->mapTo(window, control->rect().center()));
}

// Empties the field and puts the cursor on its first place, so the keys fill it from the left
// whatever a former entry or click left behind. The keys pass through the field's own filtering,
// unlike setText().
void typeInto(QLineEdit* field, const QString& keys)
{
    field->clear();
    field->setCursorPosition(0);
    QTest::keyClicks(field, keys);
}

} // namespace

// Qt Test runs the private slots in the order declared here. A slot ending in _data is not a test:
// it supplies the rows for the slot of the same name, which is then run once per row.
class TestDialogs : public QObject {
    Q_OBJECT
private slots:
    void controls_data();
    void controls();

    void timeDialogAtStart();
    void timeFieldTakesTwoDigits_data();
    void timeFieldTakesTwoDigits();
    void okChecksTheTime_data();
    void okChecksTheTime();
    void cancelKeepsTypedText();
    void eachShowingPutsFocusInHour();
    void keysMovingToMinutes_data();
    void keysMovingToMinutes();
    void spaceStillReachesHourField();
    void enterConfirmsTheModalDialog();
    void centredOnOwner();

    void actionDialogAtStart();
    void listPickSetsPresetAndCancelKeepsIt();
    void rightClickPlaysCurrentPreset_data();
    void rightClickPlaysCurrentPreset();
    void interlocks_data();
    void interlocks();
    void cancelPutsBackSelection_data();
    void cancelPutsBackSelection();
    void chooserSetsProgramAndCancelRestoresText();
    void chooserCancelledChangesNothing();
    void spaceOnProgramOpensChooser();
    void cancelReticksGreyedLoop();
    void messagePromptOnAnyButton_data();
    void messagePromptOnAnyButton();
    void promptCancelErasesMessage();
    void keyboardSelectionDoesNotPrompt();
    void snapshotNotRetakenAfterChooserOrPrompt();
    void eachShowingTakesNewSnapshot();
    void shutdownTypePair();
    void rightClickOnShutdownOpensTypeMenu();
    void escCancelsTheModalDialog();
};

// One row per control: which dialog, object name, place, tooltip and accessible name. Places are
// compared with pos(), so they are relative to the control's parent widget. That is why
// CheckBoxSpeaker can stand at (16, 24) while GroupBox1 itself starts at (16, 8).
void TestDialogs::controls_data()
{
    QTest::addColumn<int>("form");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("place"); // width and height 0: sized to its content
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QString>("accessible");

    // Empty means two different things here. As a hint it is compared, so the control must have no
    // tooltip; as an accessible name it switches the check off, as for Panel1.
    const QString none;
    // The form number goes into the row's tag because BitBtn1 and BitBtn2 exist in both dialogs.
    // "2 BitBtn1" and "3 BitBtn1" can then be told apart in the output and run singly.
    auto row = [](int form, const char* name, QRect place, const QString& hint,
                  const QString& accessible) {
        QTest::addRow("%d %s", form, name)
            << form << QString::fromLatin1(name) << place << hint << accessible;
    };
    row(2, "BitBtn1", {180, 16, 81, 33}, none, QStringLiteral("OK"));
    row(2, "BitBtn2", {180, 54, 81, 33}, none, QStringLiteral("Cancelar"));
    row(2, "Panel1", {16, 16, 153, 73}, none, none);
    row(2, "Label1", {33, 15, 0, 0}, none, QStringLiteral("Son las:"));
    row(2, "Label3", {5, 47, 0, 0}, none, QStringLiteral("Configurar a las:"));
    // An edit field has no caption of its own, so its accessible name is expected to be the same
    // text as its hint.
    row(2, "hora", {84, 44, 21, 21}, QStringLiteral("Hora (entre 0 y 23)"),
        QStringLiteral("Hora (entre 0 y 23)"));
    row(2, "Label4", {109, 40, 0, 0}, none, QStringLiteral(":"));
    row(2, "minutos", {119, 44, 26, 21}, QStringLiteral("Minutos (entre 0 y 59)"),
        QStringLiteral("Minutos (entre 0 y 59)"));
    row(3, "BitBtn1", {216, 14, 81, 45}, none, QStringLiteral("OK"));
    row(3, "BitBtn2", {216, 67, 81, 45}, none, QStringLiteral("Cancelar"));
    row(3, "GroupBox1", {16, 8, 185, 105}, none, QStringLiteral("Reproducir sonido"));
    row(3, "CheckBoxSpeaker", {16, 24, 0, 0},
        QStringLiteral("Utiliza el speaker interno de la PC (si está disponible)"),
        QStringLiteral("Speaker"));
    // In the list's row only the width of 81 is fixed. The height of 0 leaves it to the style and
    // font, and controls() then just requires it to be above zero.
    const QString testHint =
        QStringLiteral("Pulsar el boton secundario del mouse para testear el sonido");
    // On Linux, Qt names a drop-down list after its selected entry.
    row(3, "ComboBox1", {88, 24, 81, 0}, testHint, QStringLiteral("Chime"));
    row(3, "CheckBoxWav", {16, 48, 0, 0},
        QStringLiteral("Reproduce el sonido \"sonido.wav\" que está en la carpeta del programa "
                       "o en ~/.local/share/zumbeta"),
        QStringLiteral("Archivo wav"));
    row(3, "CheckBoxLoop", {16, 72, 0, 0},
        QStringLiteral(
            "Continua realizando la acción solicitada hasta recibir respuesta del usuario"),
        QStringLiteral("Loop hasta recibir respuesta"));
    row(3, "GroupBox2", {16, 120, 281, 185}, none, QStringLiteral("Acciones adicionales"));
    row(3, "RadioButtonProg", {16, 24, 0, 0}, none, QStringLiteral("Ejecutar programa"));
    row(3, "StaticText1", {32, 42, 233, 25}, none, ProgramPrompt);
    row(3, "RadioButtonApagar", {16, 72, 0, 0},
        QStringLiteral("Pulsar el boton derecho para configurar el tipo de apagado"),
        QStringLiteral("Apagar el sistema"));
    row(3, "RadioButtonMsg", {16, 96, 0, 0}, none, QStringLiteral("Mostrar un mensaje"));
    row(3, "RadioButtonNinguna", {16, 120, 0, 0},
        QStringLiteral("No realizar acciones adicionales"), QStringLiteral("Ninguna, solo sonido"));
    row(3, "Check_cerrarProg", {17, 160, 0, 0},
        QStringLiteral("Cierra este programa después de que se dispara la alarma"),
        QStringLiteral("Cerrar Zumbeta después"));
}

void TestDialogs::controls()
{
    QFETCH(int, form);
    QFETCH(QString, name);
    QFETCH(QRect, place);
    QFETCH(QString, hint);
    QFETCH(QString, accessible);

    Setup setup;
    // The cast on one branch gives the conditional expression a common type; without it the two
    // unrelated form pointers would not compile together.
    QDialog* dialog = form == 2 ? static_cast<QDialog*>(&setup.form2) : &setup.form3;
    // All matches are fetched, not just the first, so that a second control with the same name
    // fails the test too. The size check also has to stay ahead of front(), which must not be
    // called on an empty list.
    const auto matches = dialog->findChildren<QWidget*>(name);
    QCOMPARE(matches.size(), 1);
    QWidget* control = matches.front();
    QCOMPARE(control->pos(), place.topLeft());
    QVERIFY(control->width() > 0 && control->height() > 0);
    // A width or height of 0 in the row means the size depends on font and style, so an exact
    // figure would break from one machine to another.
    if (place.width() > 0)
        QCOMPARE(control->width(), place.width());
    if (place.height() > 0)
        QCOMPARE(control->height(), place.height());
    QCOMPARE(control->toolTip(), hint);
    if (!accessible.isEmpty())
        QCOMPARE(accessibleName(control), accessible);
}

// Checks the dialog as built, before any showing. Size, opacity and default button must therefore
// be set during construction and not when it opens.
void TestDialogs::timeDialogAtStart()
{
    Setup setup;
    TForm2& form = setup.form2;
    QVERIFY(!form.isVisible());
    QCOMPARE(form.windowTitle(), QStringLiteral("Configuración de la alarma"));
    QCOMPARE(form.size(), QSize(273, 103));
    // Equal minimum and maximum sizes are what stops the user from resizing the dialog.
    QCOMPARE(form.minimumSize(), form.maximumSize());
    // 230 of 255 steps is an opacity of about 0.9.
    QCOMPARE(form.windowOpacity(), 230.0 / 255);
    QCOMPARE(form.hora->text(), QString());
    QCOMPARE(form.minutos->text(), QString());
    // Label2 has no row in controls_data, so its hint is checked here.
    QCOMPARE(form.Label2->toolTip(), QStringLiteral("Hora actual"));
    QVERIFY(form.Label4->font().bold());
    QCOMPARE(form.Label4->font().pixelSize(), 19);
    QVERIFY(form.BitBtn1->isDefault());
    QVERIFY(!form.BitBtn2->isDefault());
    // Neither button is reached with Tab.
    QVERIFY(!(form.BitBtn1->focusPolicy() & Qt::TabFocus));
    QVERIFY(!(form.BitBtn2->focusPolicy() & Qt::TabFocus));
}

// Each row gives the keys typed and the number left in the field. With "123" both places are full
// after "12" and the 3 is dropped; with "a-5" the refused keys use up no place, so 5 is the only
// digit.
void TestDialogs::timeFieldTakesTwoDigits_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("number");

    QTest::newRow("one digit") << "7"
                               << "7";
    QTest::newRow("two digits") << "07"
                                << "07";
    QTest::newRow("a third digit is refused") << "123"
                                              << "12";
    QTest::newRow("letters and signs are refused") << "a-5"
                                                   << "5";
    QTest::newRow("nothing typed") << ""
                                   << "";
}

void TestDialogs::timeFieldTakesTwoDigits()
{
    QFETCH(QString, keys);
    QFETCH(QString, number);

    Setup setup;
    setup.form2.open();
    // Hour and minutes obey the same typing rule, so every row is tried on both fields. Range
    // plays no part yet: a value such as 99 can be typed and is only judged by OK.
    for (QLineEdit* field : {setup.form2.hora, setup.form2.minutos}) {
        typeInto(field, keys);
        // trimmed() is needed because unfilled places may count as blanks. displayText() keeps its
        // length of 2 even for the row in which nothing is typed.
        QCOMPARE(field->text().trimmed(), number);
        QCOMPARE(field->displayText().size(), 2); // blanks hold the empty places
    }
}

// OK first needs two numbers, then checks the hour, then the minutes, and stops at the first
// failure with a single message. The fields are rewritten only when both pass, so the "after"
// columns of a failing row repeat what was entered, apart from blanks, which read back as empty.
void TestDialogs::okChecksTheTime_data()
{
    QTest::addColumn<QString>("hour");
    QTest::addColumn<QString>("minute");
    QTest::addColumn<QString>("message"); // empty: accepted
    QTest::addColumn<QString>("focus");   // where an error puts the focus; empty: not moved
    QTest::addColumn<QString>("hourAfter");
    QTest::addColumn<QString>("minuteAfter");

    const QString none;
    // The text is the same whichever field is empty. It names no field, and the rows that use it
    // expect the focus to stay where it was.
    const QString convert = QStringLiteral("Hora incorrecta");
    QTest::newRow("7 and 5") << "7"
                             << "5" << none << none << "7"
                             << "5";
    QTest::newRow("leading zeros dropped") << "07"
                                           << "05" << none << none << "7"
                                           << "5";
    // Each field wraps by itself with no carry: 24 becomes 0 and 60 becomes 0, giving 0:00. If 60
    // minutes were carried into the hour, the result would be 1:00.
    QTest::newRow("24 and 60 become 0 and 0") << "24"
                                              << "60" << none << none << "0"
                                              << "0";
    QTest::newRow("last minute of the day") << "23"
                                            << "59" << none << none << "23"
                                            << "59";
    QTest::newRow("midnight") << "0"
                              << "0" << none << none << "0"
                              << "0";
    // Since 24 is accepted, 25 is the first hour refused. For minutes the first refused value is
    // likewise 61.
    QTest::newRow("hour 25") << "25"
                             << "0" << HourMessage << "hora"
                             << "25"
                             << "0";
    QTest::newRow("hour 99") << "99"
                             << "30" << HourMessage << "hora"
                             << "99"
                             << "30";
    QTest::newRow("minute 61") << "0"
                               << "61" << MinuteMessage << "minutos"
                               << "0"
                               << "61";
    QTest::newRow("both out: hour first") << "25"
                                          << "61" << HourMessage << "hora"
                                          << "25"
                                          << "61";
    // The hour passes as 24 but the minutes fail, so the hour field must still read 24. This row
    // would catch code that writes 0 into the hour before the minutes have been checked.
    QTest::newRow("hour 24 with minute 61") << "24"
                                            << "61" << MinuteMessage << "minutos"
                                            << "24"
                                            << "61";
    QTest::newRow("empty hour") << ""
                                << "5" << convert << none << ""
                                << "5";
    QTest::newRow("empty minute") << "7"
                                  << "" << convert << none << "7"
                                  << "";
    QTest::newRow("blanks only") << "  "
                                 << "  " << convert << none << ""
                                 << "";
}

// Sets both fields, presses OK and compares the fields, the message box and the focus. click()
// runs the handler before it returns and the fake answers the box without waiting, so the outcome
// can be read on the next line.
void TestDialogs::okChecksTheTime()
{
    QFETCH(QString, hour);
    QFETCH(QString, minute);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    QFETCH(QString, hourAfter);
    QFETCH(QString, minuteAfter);

    Setup setup;
    TForm2& form = setup.form2;
    form.open();
    form.hora->setText(hour);
    form.minutos->setText(minute);
    // The focus starts elsewhere so that a move to the named field shows.
    form.BitBtn1->setFocus();
    // The widget that really has the focus is remembered instead of assuming it is BitBtn1. The
    // rows that expect no move compare with this one.
    QWidget* focusBefore = form.focusWidget();
    form.BitBtn1->click();

    const auto& boxes = setup.fake.dialogs.messageBoxes;
    QCOMPARE(form.hora->text(), hourAfter);
    QCOMPARE(form.minutos->text(), minuteAfter);
    if (message.isEmpty()) {
        QVERIFY(boxes.empty());
        QVERIFY(!form.isVisible());
        QCOMPARE(form.result(), int(QDialog::Accepted));
        return;
    }
    // This check guards the boxes[0] accesses below: a failing QCOMPARE leaves the function, so an
    // empty list is never indexed.
    QCOMPARE(boxes.size(), size_t(1));
    QCOMPARE(boxes[0].text, message);
    QCOMPARE(boxes[0].caption, QStringLiteral("Error"));
    QCOMPARE(boxes[0].type, MB_OK | MB_ICONERROR);
    QCOMPARE(boxes[0].owner, &form);
    QVERIFY(form.isVisible());
    // Object names are compared instead of pointers, so a failure prints which control had the
    // focus.
    QCOMPARE(form.focusWidget()->objectName(), focus.isEmpty() ? focusBefore->objectName() : focus);
}

// 99 is out of range, yet Cancel must raise no message, because the check belongs to OK alone. The
// second open() shows that Cancel leaves the typed text in place, unlike the action dialog, which
// puts several of its controls back.
void TestDialogs::cancelKeepsTypedText()
{
    Setup setup;
    TForm2& form = setup.form2;
    form.open();
    typeInto(form.hora, QStringLiteral("99"));
    typeInto(form.minutos, QStringLiteral("7"));
    form.BitBtn2->click();
    QVERIFY(!form.isVisible());
    QCOMPARE(form.result(), int(QDialog::Rejected));
    QVERIFY(setup.fake.dialogs.messageBoxes.empty());

    form.open();
    QCOMPARE(form.hora->text(), QStringLiteral("99"));
    QCOMPARE(form.minutos->text().trimmed(), QStringLiteral("7"));
}

void TestDialogs::eachShowingPutsFocusInHour()
{
    Setup setup;
    TForm2& form = setup.form2;
    // The second round is the real test. The first ends with the focus in the minutes field, so
    // without a step at each showing the dialog would reopen there.
    for (int showing = 0; showing < 2; ++showing) {
        form.open();
        QCOMPARE(form.focusWidget(), form.hora);
        form.minutos->setFocus();
        form.BitBtn2->click();
    }
}

// The keypad's decimal key is told from the main one by KeypadModifier alone. It counts both as
// period and as comma, since the keyboard layout decides which of the two it sends, while a period
// without the modifier does not move the focus.
void TestDialogs::keysMovingToMinutes_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("moves");

    QTest::newRow("space") << int(Qt::Key_Space) << int(Qt::NoModifier) << true;
    QTest::newRow("keypad decimal") << int(Qt::Key_Period) << int(Qt::KeypadModifier) << true;
    QTest::newRow("keypad decimal, comma layout")
        << int(Qt::Key_Comma) << int(Qt::KeypadModifier) << true;
    QTest::newRow("main period") << int(Qt::Key_Period) << int(Qt::NoModifier) << false;
    QTest::newRow("digit") << int(Qt::Key_5) << int(Qt::NoModifier) << false;
    QTest::newRow("arrow key") << int(Qt::Key_Right) << int(Qt::NoModifier) << false;
}

void TestDialogs::keysMovingToMinutes()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, moves);

    Setup setup;
    TForm2& form = setup.form2;
    form.open();
    QCOMPARE(form.focusWidget(), form.hora);
    QTest::keyClick(form.hora, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(form.focusWidget(), moves ? form.minutos : form.hora);
    // Checked whether or not the focus moves: the key that causes the move must not also be
    // entered in the minutes field.
    QCOMPARE(form.minutos->text(), QString());
}

// The move to the minutes must not swallow the key. After "7" the cursor stands at 1; the blank
// takes it to 2, and only then is the focus expected in the minutes field.
void TestDialogs::spaceStillReachesHourField()
{
    Setup setup;
    TForm2& form = setup.form2;
    form.open();
    typeInto(form.hora, QStringLiteral("7"));
    QCOMPARE(form.hora->cursorPosition(), 1);
    QTest::keyClick(form.hora, Qt::Key_Space);
    // The hour field took the blank as well: its cursor moved past it.
    QCOMPARE(form.hora->cursorPosition(), 2);
    QCOMPARE(form.hora->text().trimmed(), QStringLiteral("7"));
    QCOMPARE(form.focusWidget(), form.minutos);
}

void TestDialogs::enterConfirmsTheModalDialog()
{
    Setup setup;
    TForm2& form = setup.form2;
    // exec() blocks until the dialog closes, so the keys are queued beforehand and run inside its
    // event loop. The last of them has to close the dialog, or exec() would not return.
    QTimer::singleShot(0, &form, [&form] {
        QTest::keyClicks(form.hora, QStringLiteral("07"));
        QTest::keyClicks(form.minutos, QStringLiteral("5"));
        // Return pressed in a field reaches the default button, BitBtn1, so the time goes through
        // the same checks as a click on OK. That is why "07" reads "7" afterwards.
        QTest::keyClick(form.minutos, Qt::Key_Return);
    });
    QCOMPARE(form.exec(), int(QDialog::Accepted));
    QCOMPARE(form.hora->text(), QStringLiteral("7"));
    QCOMPARE(form.minutos->text(), QStringLiteral("5"));
}

void TestDialogs::centredOnOwner()
{
    Setup setup;
    for (QDialog* dialog :
         {static_cast<QDialog*>(&setup.form2), static_cast<QDialog*>(&setup.form3)}) {
        // The owner moves before each showing, so a place worked out when the dialogs were built
        // would fail: the first would be off by 40 + 30 = 70, against the 4 allowed. That small
        // allowance covers the rounding of halved sizes.
        setup.owner.move(setup.owner.x() + 40, setup.owner.y() + 30);
        dialog->open();
        const QPoint offset = dialog->geometry().center() - setup.owner.geometry().center();
        QVERIFY2(offset.manhattanLength() <= 4,
                 qPrintable(QStringLiteral("off by %1,%2").arg(offset.x()).arg(offset.y())));
        // The first dialog is closed before the owner moves on and the second one opens.
        dialog->reject();
    }
}

// Checks the action dialog as built, before any showing. The start values must also agree with
// TForm3::actionAtStart(), compared below, so a changed default has to be changed in both places.
void TestDialogs::actionDialogAtStart()
{
    Setup setup;
    TForm3& form = setup.form3;
    QVERIFY(!form.isVisible());
    QCOMPARE(form.windowTitle(), QStringLiteral("Configuración de la acción"));
    QCOMPARE(form.size(), QSize(311, 320));
    QCOMPARE(form.minimumSize(), form.maximumSize());
    QCOMPARE(form.windowOpacity(), 230.0 / 255);
    const Qt::WindowFlags flags = form.windowFlags();
    // CustomizeWindowHint turns off the usual set of title bar parts, leaving just those asked
    // for: here a title without a close button or system menu.
    QVERIFY(flags.testFlag(Qt::CustomizeWindowHint) && flags.testFlag(Qt::WindowTitleHint));
    QVERIFY(!flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowSystemMenuHint));

    QVERIFY(form.CheckBoxSpeaker->isChecked());
    QVERIFY(!form.CheckBoxWav->isChecked());
    QVERIFY(form.CheckBoxLoop->isChecked());
    QVERIFY(form.CheckBoxLoop->isEnabled());
    QCOMPARE(selectedRadio(form), QString());
    QCOMPARE(form.StaticText1->text(), ProgramPrompt);
    QVERIFY(form.Apagadonormal1->isChecked());
    QVERIFY(!form.Forzarapagado1->isChecked());
    QCOMPARE(form.AlarmMessage, QString());
    QVERIFY(!form.Check_cerrarProg->isChecked());
    QVERIFY(form.BitBtn1->isDefault());
    // The alarm reads the same from a dialog not yet built.
    QVERIFY(form.alarmAction() == TForm3::actionAtStart());

    QVERIFY(!form.ComboBox1->isEditable());
    QCOMPARE(form.ComboBox1->count(), PresetCount);
    // The list index doubles as the preset number, so the entries must stand in the same order as
    // BTOdeum::PresetNames(). Sorting the list would make it set the wrong sounds.
    for (int preset = 0; preset < PresetCount; ++preset)
        QCOMPARE(form.ComboBox1->itemText(preset),
                 BTOdeum::PresetNames()[static_cast<size_t>(preset)]);
    QCOMPARE(form.ComboBox1->currentIndex(), int(psWhisle));
    QCOMPARE(form.ComboBox1->currentText(), QStringLiteral("Chime"));
    QCOMPARE(form.ComboBox1->font().family(), QStringLiteral("Arial"));
    QCOMPARE(form.ComboBox1->font().pixelSize(), 9);
    QVERIFY(!form.ComboBox1->hasFrame());

    // The label shows a file path, which may hold characters such as < or &. Plain text keeps them
    // from being read as markup.
    QCOMPARE(form.StaticText1->textFormat(), Qt::PlainText);
    QCOMPARE(form.StaticText1->frameShadow(), QFrame::Sunken);
    QVERIFY(form.StaticText1->font().underline());
    QCOMPARE(form.StaticText1->font().family(), QStringLiteral("Arial"));
    QCOMPARE(form.StaticText1->palette().color(QPalette::WindowText), QColor(Qt::blue));
    QCOMPARE(form.StaticText1->cursor().shape(), Qt::PointingHandCursor);

    QCOMPARE(form.Apagadonormal1->text(), QStringLiteral("Apagado normal"));
    QCOMPARE(form.Forzarapagado1->text(),
             QStringLiteral("Forzar apagado (Mata las aplicaciones abiertas)"));
}

// Follows a pick through Cancel. The pick reaches the beeper at once, without waiting for OK.
// Cancel then puts the list back to Chime but leaves the beeper at psEmergency, so list and beeper
// differ from there on.
void TestDialogs::listPickSetsPresetAndCancelKeepsIt()
{
    Setup setup;
    TForm3& form = setup.form3;
    form.ComboBox1Change(); // the start-up pass applies the list once
    QCOMPARE(setup.beeper.DefaultSound(), int(psWhisle));

    form.open();
    QTest::keyClicks(form.ComboBox1, QStringLiteral("S"));
    QCOMPARE(form.ComboBox1->currentText(), QStringLiteral("Sirena"));
    QCOMPARE(setup.beeper.DefaultSound(), int(psEmergency));

    form.BitBtn2->click();
    QVERIFY(!form.isVisible());
    QCOMPARE(form.ComboBox1->currentText(), QStringLiteral("Chime"));
    QCOMPARE(setup.beeper.DefaultSound(), int(psEmergency));

    form.open();
    // The list now reads Chime while the beeper holds psEmergency. Hearing the latter shows that
    // the test sound follows the beeper's preset and not the entry on display.
    rightClick(form.ComboBox1);
    QCOMPARE(setup.fake.kernel.notes, notesOf(psEmergency));
}

// The keys are typed into the closed list, which searches its entries by their first letters.
// Letters that follow each other quickly are joined, so "Di" is searched as one beginning.
void TestDialogs::rightClickPlaysCurrentPreset_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("preset");

    QTest::newRow("Chime at start") << "" << int(psWhisle);
    QTest::newRow("Sirena picked") << "S" << int(psEmergency);
    QTest::newRow("DingDong picked") << "Di" << int(psCall);
    QTest::newRow("Oficial picked") << "Of" << int(psOfficial);
}

void TestDialogs::rightClickPlaysCurrentPreset()
{
    QFETCH(QString, keys);
    QFETCH(int, preset);

    Setup setup;
    TForm3& form = setup.form3;
    // The row that types nothing relies on this call to hand the list's entry to the beeper.
    form.ComboBox1Change();
    form.open();
    QTest::keyClicks(form.ComboBox1, keys);
    QCOMPARE(setup.beeper.DefaultSound(), preset);
    rightClick(form.ComboBox1);
    QCOMPARE(setup.fake.kernel.notes, notesOf(TPresetSound(preset)));
    // A left click is no test.
    setup.fake.kernel.notes.clear();
    QTest::mouseClick(form.ComboBox1, Qt::LeftButton);
    // The left click opens the drop-down list, which would otherwise stay open over the dialog.
    form.ComboBox1->hidePopup();
    QVERIFY(setup.fake.kernel.notes.empty());
}

// Steps are object names pressed in turn; with the prefix "code:" the button is toggled by
// setChecked() instead. Shutdown and "close afterwards" clear the loop tick and grey it out.
// Program, none and unticking "close afterwards" make it available again without ticking it, and
// message leaves it alone.
void TestDialogs::interlocks_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("loopTicked");
    QTest::addColumn<bool>("loopEnabled");

    QTest::newRow("shutdown clears and greys out")
        << QStringList{"RadioButtonApagar"} << false << false;
    QTest::newRow("shutdown selected from code")
        << QStringList{"code:RadioButtonApagar"} << false << false;
    QTest::newRow("program after shutdown: available, still cleared")
        << QStringList{"RadioButtonApagar", "RadioButtonProg"} << false << true;
    QTest::newRow("none after shutdown: available, still cleared")
        << QStringList{"RadioButtonApagar", "RadioButtonNinguna"} << false << true;
    QTest::newRow("message after shutdown: unchanged")
        << QStringList{"RadioButtonApagar", "RadioButtonMsg"} << false << false;
    QTest::newRow("message keeps the tick") << QStringList{"RadioButtonMsg"} << true << true;
    QTest::newRow("program keeps the tick") << QStringList{"RadioButtonProg"} << true << true;
    QTest::newRow("close afterwards ticked") << QStringList{"Check_cerrarProg"} << false << false;
    QTest::newRow("close afterwards unticked: available, still cleared")
        << QStringList{"Check_cerrarProg", "Check_cerrarProg"} << false << true;
    QTest::newRow("close afterwards from code")
        << QStringList{"code:Check_cerrarProg"} << false << false;
    // The order of steps matters: "close afterwards" is ticked, then unticked from code, which
    // makes the loop box available, and only then is the loop ticked. A click on the box while it
    // was still greyed out would do nothing.
    QTest::newRow("loop ticked again, then close afterwards unticked")
        << QStringList{"Check_cerrarProg", "code:Check_cerrarProg", "CheckBoxLoop"} << true << true;
    // "Close afterwards" is still ticked here, yet the loop box becomes available. The latest
    // action decides, not the combination of what is selected.
    QTest::newRow("program after close afterwards enables")
        << QStringList{"Check_cerrarProg", "RadioButtonProg"} << false << true;
}

void TestDialogs::interlocks()
{
    QFETCH(QStringList, steps);
    QFETCH(bool, loopTicked);
    QFETCH(bool, loopEnabled);

    Setup setup;
    TForm3& form = setup.form3;
    form.open();
    // A copy of each step is taken because the prefix is cut from it before the lookup.
    for (QString step : steps) {
        const bool fromCode = step.startsWith(QLatin1String("code:"));
        step.remove(QStringLiteral("code:"));
        auto* button = form.findChild<QAbstractButton*>(step);
        QVERIFY2(button, qPrintable(step));
        // setChecked() emits toggled() but not clicked(), so these steps show that the rules also
        // hold for changes made by the program itself.
        if (fromCode)
            button->setChecked(!button->isChecked());
        else
            button->click();
    }
    QCOMPARE(form.CheckBoxLoop->isChecked(), loopTicked);
    QCOMPARE(form.CheckBoxLoop->isEnabled(), loopEnabled);
    // Some rows pick RadioButtonMsg through click(), and that must not ask for a message: the
    // prompt belongs to real mouse buttons, as messagePromptOnAnyButton shows.
    QCOMPARE(setup.fake.dialogs.inputQueries, 0);
}

// Each row selects "before", opens the dialog, picks another button and cancels. In the first row
// shutdown clears the loop; Cancel ticks it again and removes the selection, but with no earlier
// selection to restore, no handler makes the box available, so it ends ticked and greyed.
void TestDialogs::cancelPutsBackSelection_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("picked");
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("loopTicked");
    QTest::addColumn<bool>("loopEnabled");

    // The loop tick comes back first; a restored selection then runs its click handler.
    QTest::newRow("none, shutdown picked: none, loop ticked but greyed") << ""
                                                                         << "RadioButtonApagar"
                                                                         << "" << true << false;
    // The snapshot holds an unticked loop, because shutdown was selected before opening. Cancel
    // puts that back, and restoring shutdown greys out the box that "none" had made available.
    QTest::newRow("shutdown, none picked: shutdown again") << "RadioButtonApagar"
                                                           << "RadioButtonNinguna"
                                                           << "RadioButtonApagar" << false << false;
    // Shutdown clears the loop, Cancel ticks it again, and the restored program selection then
    // makes the box available, which gives true and true.
    QTest::newRow("program, shutdown picked: program again") << "RadioButtonProg"
                                                             << "RadioButtonApagar"
                                                             << "RadioButtonProg" << true << true;
    QTest::newRow("none, message picked: the message stays") << ""
                                                             << "RadioButtonMsg"
                                                             << "RadioButtonMsg" << true << true;
    // A selected message is not brought back by Cancel. In the row before this one it is not
    // cleared either. It gives way only when another restored button pushes it out, as in the next
    // row.
    QTest::newRow("message, none picked: none stays") << "RadioButtonMsg"
                                                      << "RadioButtonNinguna"
                                                      << "RadioButtonNinguna" << true << true;
    QTest::newRow("program, message picked: program clears the message")
        << "RadioButtonProg"
        << "RadioButtonMsg"
        << "RadioButtonProg" << true << true;
    QTest::newRow("shutdown, program picked: program cleared, shutdown again")
        << "RadioButtonApagar"
        << "RadioButtonProg"
        << "RadioButtonApagar" << false << false;
}

void TestDialogs::cancelPutsBackSelection()
{
    QFETCH(QString, before);
    QFETCH(QString, picked);
    QFETCH(QString, after);
    QFETCH(bool, loopTicked);
    QFETCH(bool, loopEnabled);

    Setup setup;
    TForm3& form = setup.form3;
    // Selected before open(), so that the snapshot taken at the showing includes it. An empty name
    // gives null and leaves the dialog without a selection.
    if (QRadioButton* button = radioNamed(form, before))
        button->setChecked(true);
    form.open();
    radioNamed(form, picked)->click();
    // Makes sure the pick took effect; otherwise a click that did nothing could pass as a correct
    // restore.
    QCOMPARE(selectedRadio(form), picked);
    form.BitBtn2->click();
    QCOMPARE(form.result(), int(QDialog::Rejected));
    QCOMPARE(selectedRadio(form), after);
    QCOMPARE(form.CheckBoxLoop->isChecked(), loopTicked);
    QCOMPARE(form.CheckBoxLoop->isEnabled(), loopEnabled);
}

void TestDialogs::chooserSetsProgramAndCancelRestoresText()
{
    Setup setup;
    TForm3& form = setup.form3;
    // The name holds markup, an ampersand and an accented letter, so any escaping or conversion on
    // its way to the label or its hint would show.
    const QString program = QStringLiteral("/opt/despertar/<b>radio</b> & música");
    setup.fake.dialogs.fileReplies.push_back(program);
    // Shutdown is selected before opening, so it belongs to the snapshot, and it leaves the loop
    // box greyed. Both matter below: choosing a program has to select RadioButtonProg and free the
    // loop box, and Cancel has to return to shutdown.
    form.RadioButtonApagar->setChecked(true);
    form.open();
    form.RadioButtonNinguna->click();
    form.RadioButtonApagar->click();
    QTest::mouseClick(form.StaticText1, Qt::LeftButton);

    const auto& requests = setup.fake.dialogs.fileRequests;
    QCOMPARE(requests.size(), size_t(1));
    QCOMPARE(requests[0].title, QStringLiteral("Elegir Programa"));
    QCOMPARE(requests[0].initialDir, QStringLiteral("/"));
    QVERIFY(requests[0].executablesOnly);
    QVERIFY(requests[0].fileMustExist);
    QCOMPARE(form.StaticText1->text(), program);
    QCOMPARE(form.StaticText1->toolTip(), program);
    QVERIFY(form.RadioButtonProg->isChecked());
    QVERIFY(form.CheckBoxLoop->isEnabled());

    form.BitBtn2->click();
    QCOMPARE(form.StaticText1->text(), ProgramPrompt);
    // Cancel takes back the label's text but not its hint, which still names the chosen program.
    QCOMPARE(form.StaticText1->toolTip(), program);
    QCOMPARE(selectedRadio(form), QStringLiteral("RadioButtonApagar"));
}

// No reply is queued, so the fake chooser answers as if cancelled. The request count of 1 proves
// it was opened; the text, the hint, the selection and the greyed loop box must all stay as they
// were.
void TestDialogs::chooserCancelledChangesNothing()
{
    Setup setup;
    TForm3& form = setup.form3;
    form.open();
    form.RadioButtonApagar->click();
    QTest::mouseClick(form.StaticText1, Qt::LeftButton);
    QCOMPARE(setup.fake.dialogs.fileRequests.size(), size_t(1));
    QCOMPARE(form.StaticText1->text(), ProgramPrompt);
    QCOMPARE(form.StaticText1->toolTip(), QString());
    QCOMPARE(selectedRadio(form), QStringLiteral("RadioButtonApagar"));
    QVERIFY(!form.CheckBoxLoop->isEnabled());
    // Only the left button opens the chooser.
    QTest::mouseClick(form.StaticText1, Qt::RightButton);
    QCOMPARE(setup.fake.dialogs.fileRequests.size(), size_t(1));
}

// Space on this button asks for a program before anything is selected. A cancelled chooser leaves
// it unselected, a chosen file selects it. In both cases it must not stay drawn as pressed,
// although a dialog opened in the middle of the key press.
void TestDialogs::spaceOnProgramOpensChooser()
{
    Setup setup;
    TForm3& form = setup.form3;
    const QString program = QStringLiteral("/opt/despertar/radio");
    form.open();
    form.RadioButtonProg->setFocus();

    QTest::keyClick(form.RadioButtonProg, Qt::Key_Space); // chooser cancelled
    QCOMPARE(setup.fake.dialogs.fileRequests.size(), size_t(1));
    QVERIFY(!form.RadioButtonProg->isChecked());
    QVERIFY(!form.RadioButtonProg->isDown());

    setup.fake.dialogs.fileReplies.push_back(program);
    QTest::keyClick(form.RadioButtonProg, Qt::Key_Space);
    QCOMPARE(setup.fake.dialogs.fileRequests.size(), size_t(2));
    QVERIFY(form.RadioButtonProg->isChecked());
    QVERIFY(!form.RadioButtonProg->isDown());
    QCOMPARE(form.StaticText1->text(), program);
}

// Cancel restores the loop's tick but neither its availability nor "close afterwards". The tick
// goes from set to cleared and back to set, while the box stays greyed because Check_cerrarProg is
// still ticked.
void TestDialogs::cancelReticksGreyedLoop()
{
    Setup setup;
    TForm3& form = setup.form3;
    form.open();
    form.Check_cerrarProg->click();
    QVERIFY(!form.CheckBoxLoop->isChecked());
    QVERIFY(!form.CheckBoxLoop->isEnabled());
    form.BitBtn2->click();
    QVERIFY(form.CheckBoxLoop->isChecked());
    QVERIFY(!form.CheckBoxLoop->isEnabled());
    QVERIFY(form.Check_cerrarProg->isChecked());
}

// Each of the three buttons opens the prompt, but only the left one also selects the radio button.
void TestDialogs::messagePromptOnAnyButton_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("selects");

    QTest::newRow("left") << int(Qt::LeftButton) << true;
    QTest::newRow("right") << int(Qt::RightButton) << false;
    QTest::newRow("middle") << int(Qt::MiddleButton) << false;
}

void TestDialogs::messagePromptOnAnyButton()
{
    QFETCH(int, button);
    QFETCH(bool, selects);

    Setup setup;
    TForm3& form = setup.form3;
    form.open();
    // Queued before the press, because the prompt is answered while the mouse events are being
    // handled. Press and release together must open it exactly once.
    setup.fake.dialogs.inputReplies.push_back(QStringLiteral("Sacar la basura"));
    QTest::mousePress(form.RadioButtonMsg, Qt::MouseButton(button));
    QTest::mouseRelease(form.RadioButtonMsg, Qt::MouseButton(button));

    const FakeDialogs& dialogs = setup.fake.dialogs;
    QCOMPARE(dialogs.inputQueries, 1);
    QCOMPARE(dialogs.lastInputCaption, MessageTitle);
    QCOMPARE(dialogs.lastInputPrompt, MessagePrompt);
    QCOMPARE(dialogs.lastInputStart, QString());
    QCOMPARE(form.AlarmMessage, QStringLiteral("Sacar la basura"));
    QCOMPARE(form.RadioButtonMsg->isChecked(), selects);
    QVERIFY(!form.RadioButtonMsg->isDown());
}

// Follows the message through three prompts: an accepted text is stored, a cancelled prompt
// empties it, and a new text survives Cancel of the dialog itself.
void TestDialogs::promptCancelErasesMessage()
{
    Setup setup;
    TForm3& form = setup.form3;
    FakeDialogs& dialogs = setup.fake.dialogs;
    form.open();
    dialogs.inputReplies.push_back(QStringLiteral("Reunión a las 9"));
    QTest::mouseClick(form.RadioButtonMsg, Qt::LeftButton);
    QCOMPARE(form.AlarmMessage, QStringLiteral("Reunión a las 9"));
    QVERIFY(form.RadioButtonMsg->isChecked());

    // Already selected: the prompt opens again, empty, and its Cancel erases the message.
    dialogs.inputReplies.push_back(std::nullopt);
    QTest::mouseClick(form.RadioButtonMsg, Qt::LeftButton);
    QCOMPARE(dialogs.inputQueries, 2);
    // The prompt starts empty even though a message was already stored, so the user never edits
    // the old text.
    QCOMPARE(dialogs.lastInputStart, QString());
    QCOMPARE(form.AlarmMessage, QString());
    QVERIFY(form.RadioButtonMsg->isChecked());

    // The message is no part of what Cancel puts back.
    dialogs.inputReplies.push_back(QStringLiteral("Llamar"));
    QTest::mouseClick(form.RadioButtonMsg, Qt::LeftButton);
    form.BitBtn2->click();
    QCOMPARE(form.AlarmMessage, QStringLiteral("Llamar"));
}

// Selecting by keyboard sets the choice without asking for a text. This differs from
// RadioButtonProg, where Space opens the chooser.
void TestDialogs::keyboardSelectionDoesNotPrompt()
{
    Setup setup;
    TForm3& form = setup.form3;
    form.open();
    form.RadioButtonMsg->setFocus();
    QTest::keyClick(form.RadioButtonMsg, Qt::Key_Space);
    QVERIFY(form.RadioButtonMsg->isChecked());
    QCOMPARE(setup.fake.dialogs.inputQueries, 0);
}

// Cancel must return to the state at opening, not to the state after a child dialog. If an
// activation took a new snapshot, it would hold the ticked wav box, the cleared speaker box and
// the new list entry, and the checks at the end would fail.
void TestDialogs::snapshotNotRetakenAfterChooserOrPrompt()
{
    Setup setup;
    TForm3& form = setup.form3;
    setup.fake.dialogs.fileReplies.push_back(QStringLiteral("/opt/despertar/radio"));
    setup.fake.dialogs.inputReplies.push_back(QStringLiteral("Hola"));
    form.open();
    form.CheckBoxWav->click();
    form.CheckBoxSpeaker->click();
    QTest::keyClicks(form.ComboBox1, QStringLiteral("E"));
    QTest::mouseClick(form.StaticText1, Qt::LeftButton);
    // Coming back from a child dialog activates the window again.
    QEvent activation(QEvent::WindowActivate);
    // Sent by hand because the fake dialogs open no window, so no real activation follows them.
    QApplication::sendEvent(&form, &activation);
    QTest::mouseClick(form.RadioButtonMsg, Qt::LeftButton);
    QApplication::sendEvent(&form, &activation);
    // Ends on shutdown because a picked message would stay after Cancel and the final selection
    // could not be empty. It also clears the loop, so the tick found afterwards must have come
    // from the snapshot.
    form.RadioButtonApagar->click();

    form.BitBtn2->click();
    QVERIFY(!form.CheckBoxWav->isChecked());
    QVERIFY(form.CheckBoxSpeaker->isChecked());
    QVERIFY(form.CheckBoxLoop->isChecked());
    QCOMPARE(form.StaticText1->text(), ProgramPrompt);
    QCOMPARE(form.ComboBox1->currentText(), QStringLiteral("Chime"));
    QCOMPARE(selectedRadio(form), QString());
}

// The first showing ends with OK, leaving the wav box ticked and Sirena chosen. Cancel in the
// second must return to those values; a snapshot kept from the first showing would bring back an
// unticked wav box and Chime.
void TestDialogs::eachShowingTakesNewSnapshot()
{
    Setup setup;
    TForm3& form = setup.form3;
    form.open();
    form.CheckBoxWav->click();
    QTest::keyClicks(form.ComboBox1, QStringLiteral("S"));
    form.BitBtn1->click();
    QVERIFY(!form.isVisible());
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QVERIFY(form.CheckBoxWav->isChecked());

    form.open();
    form.CheckBoxWav->click();
    form.CheckBoxSpeaker->click();
    QTest::keyClicks(form.ComboBox1, QStringLiteral("O"));
    form.BitBtn2->click();
    QVERIFY(form.CheckBoxWav->isChecked());
    QVERIFY(form.CheckBoxSpeaker->isChecked());
    QCOMPARE(form.ComboBox1->currentText(), QStringLiteral("Sirena"));
}

void TestDialogs::shutdownTypePair()
{
    Setup setup;
    TForm3& form = setup.form3;
    // Names the menu entry to trigger and whether the forced type should be ticked afterwards.
    struct Step {
        QAction* clicked;
        bool forced;
    };
    // Each entry is triggered twice in a row on purpose. A plain checkable action would untick
    // itself the second time, leaving neither type chosen.
    for (const Step& step : {Step{form.Forzarapagado1, true}, Step{form.Forzarapagado1, true},
                             Step{form.Apagadonormal1, false}, Step{form.Apagadonormal1, false},
                             Step{form.Forzarapagado1, true}}) {
        step.clicked->trigger();
        QCOMPARE(form.Forzarapagado1->isChecked(), step.forced);
        QCOMPARE(form.Apagadonormal1->isChecked(), !step.forced);
    }
    // Choosing a type of shutdown does not select shutdown as the action.
    QVERIFY(!form.RadioButtonApagar->isChecked());
}

void TestDialogs::rightClickOnShutdownOpensTypeMenu()
{
    Setup setup;
    TForm3& form = setup.form3;
    form.open();
    rightClick(form.RadioButtonApagar);
    // The menu opens through the event system, so the check is repeated for a while, with events
    // being handled, instead of being made once.
    QTRY_VERIFY(form.PopupMenu1->isVisible());
    QVERIFY(!form.RadioButtonApagar->isChecked());
    // The extra brackets keep the commas inside the braces from being taken as separate macro
    // arguments.
    QCOMPARE(form.PopupMenu1->actions(),
             (QList<QAction*>{form.Apagadonormal1, form.Forzarapagado1}));
    // An open menu holds on to mouse and keyboard input, so it is closed before the dialog goes.
    form.PopupMenu1->close();
}

// The dialog has no close button, so Esc is the way out besides its two buttons, and it must
// restore the state just as Cancel does. The steps clear the speaker box and, through shutdown,
// the loop; after Esc both are ticked and shutdown is no longer selected.
void TestDialogs::escCancelsTheModalDialog()
{
    Setup setup;
    TForm3& form = setup.form3;
    QTimer::singleShot(0, &form, [&form] {
        form.CheckBoxSpeaker->click();
        form.RadioButtonApagar->click();
        QTest::keyClick(&form, Qt::Key_Escape);
    });
    QCOMPARE(form.exec(), int(QDialog::Rejected));
    QVERIFY(form.CheckBoxSpeaker->isChecked());
    QVERIFY(!form.RadioButtonApagar->isChecked());
    QVERIFY(form.CheckBoxLoop->isChecked());
}

// Supplies main() with the application object that widgets need. The .moc file has to be included
// after the class, because a Q_OBJECT class defined in a source file gets its generated code that
// way.
QTEST_MAIN(TestDialogs)
#include "test_dialogs.moc"
