/*
 * Lets the user type an alarm time and checks it before the dialog can be accepted. The two line
 * edits are the dialog's sole store of the time: a caller fills them with setAlarmTime(), shows
 * the dialog, and reads them with alarmTimeText() after it is accepted. OK goes through
 * BitBtn1Click(), which closes the dialog only when both numbers are in range. Cancel just rejects
 * and leaves the typed text in place, so a caller who wants the former time back has to set it
 * again.
 */
#include "dialogs/Unit2.h"

#include "forms/Convert.h"
#include "forms/Forms.h"
#include "platform/Platform.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

namespace {

// Two optional digits with blanks as placeholders; the mask also keeps the field to 2 characters.
const QString TwoOptionalDigits = QStringLiteral("00; ");

// The hint serves as both tooltip and accessible name, so the permitted range is also read out to
// a screen reader.
void setUpTimeField(QLineEdit* field, const QString& name, const QString& hint, const QRect& place)
{
    field->setObjectName(name);
    field->setGeometry(place);
    field->setInputMask(TwoOptionalDigits);
    field->setToolTip(hint);
    field->setAccessibleName(hint);
}

} // namespace

TForm2::TForm2(QWidget* owner, Platform& platform)
    : QDialog(owner), BitBtn1(new QPushButton(QStringLiteral("&OK"), this)),
      BitBtn2(new QPushButton(QStringLiteral("&Cancelar"), this)), Panel1(new QFrame(this)),
      Label1(new QLabel(QStringLiteral("Son las:"), Panel1)), Label2(new QLabel(Panel1)),
      Label3(new QLabel(QStringLiteral("Configurar a las:"), Panel1)), hora(new QLineEdit(Panel1)),
      Label4(new QLabel(QStringLiteral(":"), Panel1)), minutos(new QLineEdit(Panel1)),
      m_platform(platform)
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Configuración de la alarma"));
    setFixedSize(273, 103);
    setAlphaBlendValue(*this, 230);
    setFont(FormFont());

    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(180, 16, 81, 33);
    BitBtn1->setDefault(true);
    // With click focus on both buttons, Tab moves between the hour and minute fields alone. Enter
    // still confirms, because this is the default button.
    BitBtn1->setFocusPolicy(Qt::ClickFocus);
    connect(BitBtn1, &QPushButton::clicked, this, &TForm2::BitBtn1Click);

    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setGeometry(180, 54, 81, 33);
    BitBtn2->setFocusPolicy(Qt::ClickFocus);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);

    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(16, 16, 153, 73);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);

    placed(Label1, "Label1", 33, 15, Sizing::ToContents);
    // There is no text to measure yet, so this call matters for the position; the resize below
    // then gives the label 153 - 81 - 2 = 70 pixels.
    placed(Label2, "Label2", 81, 15, Sizing::ToContents);
    // The clock tick rewrites the time; the label takes the room up to the panel's edge for it.
    Label2->resize(Panel1->width() - Label2->x() - 2, Label1->height());
    Label2->setToolTip(QStringLiteral("Hora actual"));
    placed(Label3, "Label3", 5, 47, Sizing::ToContents);
    // The fallback face runs a little wider than the one the field's place was measured for.
    QFont tighter = Label3->font();
    tighter.setLetterSpacing(QFont::PercentageSpacing, 94);
    Label3->setFont(tighter);
    // The label was sized with the wider spacing when it was placed, and a font change does not
    // resize it.
    Label3->adjustSize();

    setUpTimeField(hora, QStringLiteral("hora"), QStringLiteral("Hora (entre 0 y 23)"),
                   QRect(84, 44, 21, 21));
    // The filter sees keys before the field does, which is how horaKeyDown() gets called; the
    // minute field needs no such jump.
    hora->installEventFilter(this);

    QFont bold = Label4->font();
    bold.setBold(true);
    bold.setPixelSize(19);
    Label4->setFont(bold);
    placed(Label4, "Label4", 109, 40, Sizing::ToContents);

    setUpTimeField(minutos, QStringLiteral("minutos"), QStringLiteral("Minutos (entre 0 y 59)"),
                   QRect(119, 44, 26, 21));
}

// Nothing is padded: 7 and 5 give "7:5", and two empty fields give ":". After an accepted OK both
// parts are numbers in range.
QString TForm2::alarmTimeText() const
{
    return hora->text().trimmed() + QLatin1Char(':') + minutos->text().trimmed();
}

// No range check is made here; BitBtn1Click() does that when the user confirms.
void TForm2::setAlarmTime(int hour, int minute)
{
    hora->setText(QString::number(hour));
    minutos->setText(QString::number(minute));
}

void TForm2::FormActivate()
{
    hora->setFocus(Qt::OtherFocusReason);
}

void TForm2::horaKeyDown(const QKeyEvent& key)
{
    // The keypad's decimal key reads as a period or a comma, after the keyboard layout.
    const bool keypadDecimal = key.modifiers().testFlag(Qt::KeypadModifier) &&
                               (key.key() == Qt::Key_Period || key.key() == Qt::Key_Comma);
    // A period or comma from the main keyboard lacks the keypad modifier and does not move the
    // focus.
    if (key.key() == Qt::Key_Space || keypadDecimal)
        minutos->setFocus(Qt::OtherFocusReason);
}

// Each failed check shows an error and returns before accept(), so the dialog stays open with the
// text as typed.
void TForm2::BitBtn1Click()
{
    int hourValue = 0;
    int minuteValue = 0;
    try {
        hourValue = StrToInt(hora->text().trimmed());
        minuteValue = StrToInt(minutos->text().trimmed());
    } catch (const EConvertError&) {
        showError(QStringLiteral("Hora incorrecta"));
        return;
    }
    // The mask allows two digits, at most 99, so narrowing to WORD loses nothing. Being unsigned,
    // the value needs an upper bound check only.
    auto hour = static_cast<WORD>(hourValue);
    auto minute = static_cast<WORD>(minuteValue);
    // 24 and 60 are taken as 0 before the range checks, which would otherwise refuse them. The
    // hour is not raised for 60 minutes: 24:60 becomes 0:0 and 7:60 becomes 7:0.
    if (hour == 24)
        hour = 0;
    if (minute == 60)
        minute = 0;
    if (hour > 23) {
        showError(QStringLiteral("La hora no es correcta. (Tiene que ser de 0 a 23 )"));
        hora->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (minute > 59) {
        showError(QStringLiteral("Los minutos no son correctos. (Tiene que ser de 0 a 59 )"));
        minutos->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Writes the normalised numbers back because alarmTimeText() reads the fields: "24" is stored
    // as "0" and "07" as "7".
    hora->setText(QString::number(hour));
    minutos->setText(QString::number(minute));
    accept();
}

void TForm2::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    setOkCancelGlyphs(*BitBtn1, *BitBtn2);
    // A window system's own show (restoring from minimised) is not a new showing.
    if (!event->spontaneous())
        FormActivate();
}

// horaKeyDown() does not consume the key, so the event goes on to the base class whether or not
// the focus has moved.
bool TForm2::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == hora && event->type() == QEvent::KeyPress)
        horaKeyDown(static_cast<const QKeyEvent&>(*event));
    return QDialog::eventFilter(watched, event);
}

void TForm2::showError(const QString& text)
{
    m_platform.dialogs.MessageBoxA(this, text, QStringLiteral("Error"), MB_OK | MB_ICONERROR);
}
