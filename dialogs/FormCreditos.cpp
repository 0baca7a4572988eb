/*
 * Builds the About box and answers its two label actions. The constructor does all the layout with
 * fixed pixel positions and hooks the handlers to the labels. A click on the contact label turns
 * the stored address into a mailto URL and hands it to the platform's shell. A double click on
 * part of the logo runs the screen effect and then shows a message through the platform's dialogs.
 * The dialog keeps just a reference to the Platform, so that object has to outlive it.
 */
#include "dialogs/FormCreditos.h"

#include "forms/Forms.h"
#include "forms/KeyboardAccess.h"
#include "forms/ScreenEffect.h"
#include "platform/Platform.h"
#include "resources/BuildSettings.h"
#include "resources/Version.h"

#include <QCoreApplication>
#include <QFrame>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>

namespace {

// The logo's colour, 16561807 in the platform's colour form.
constexpr quint32 LogoColor = 16561807;

// Works on its by-value copy, so the caller's font stays as it was. Sizes are in pixels, not
// points, to match the fixed pixel geometry whatever the screen's resolution.
QFont sized(QFont font, int pixelSize, bool bold)
{
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

// Every label of the box is read out as the text it shows.
void placeLabel(QLabel* label, const char* name, int x, int y)
{
    // The accessible name is a copy taken at this moment, so a later setText() would leave the old
    // text being read out. Set the text and font before calling this.
    placed(label, name, x, y, Sizing::ToContents)->setAccessibleName(label->text());
}

// Every character of the address and subject stays data: a '?', '&', ',', '%' or line break in
// a configured address can neither add a header nor another recipient.
QString mailtoUrl(const QString& address, const QString& subject)
{
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    // The encoded bytes are plain ASCII, so Latin-1 loses nothing; '@' is exempt because it
    // separates the mailbox from the host. StrictMode takes the text as already encoded, where
    // setPath's default mode would encode each '%' again: "a?b@c" becomes "a%3Fb@c", not
    // "a%253Fb@c".
    url.setPath(QString::fromLatin1(QUrl::toPercentEncoding(address, "@")), QUrl::StrictMode);
    url.setQuery(QStringLiteral("subject=") + QString::fromLatin1(QUrl::toPercentEncoding(subject)),
                 QUrl::StrictMode);
    // The default pretty form would turn sequences such as %20 back into plain characters; a
    // subject "A & B" has to leave as "A%20%26%20B".
    return url.toString(QUrl::FullyEncoded);
}

} // namespace

// Members are initialised in the order the class declares them, so Panel1 must stay declared
// before Panel2, and both before the labels created inside them. Qt parents own the widgets, which
// are deleted with the dialog.
TFormAcerca::TFormAcerca(QWidget* owner, Platform& platform, const QString& contactAddress)
    : QDialog(owner), BitBtn1(new QPushButton(QStringLiteral("Cerrar ventana"), this)),
      Panel1(new QFrame(this)), Panel2(new QFrame(Panel1)),
      Label4(new QLabel(QStringLiteral("Zumb"), Panel2)),
      Label6(new TLabel(QStringLiteral("eta"), Panel2)),
      Label1(new QLabel(QString::fromUtf8(BuildSettings::creditLine), Panel1)),
      Label2(new QLabel(QString::fromUtf8(BuildSettings::makerName), Panel1)),
      Label3(new TLinkLabel(contactAddress, Panel1)), Memo1(new QPlainTextEdit(Panel1)),
      m_platform(platform), m_contactAddress(contactAddress)
{
    setObjectName(QStringLiteral("FormAcerca"));
    setWindowTitle(QStringLiteral("Acerca de Zumbeta " ZUMBETA_VERSION));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(314, 215);
    setFont(FormFont());

    BitBtn1->setFont(sized(FormFont(), 11, true));
    BitBtn1->setGeometry(168, 184, 137, 25);
    BitBtn1->setDefault(true);
    BitBtn1->setAccessibleName(BitBtn1->text());
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);

    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(8, 8, 297, 169);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    // Reads the title back, so it has to come after setWindowTitle().
    Panel1->setAccessibleName(windowTitle());
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setGeometry(16, 16, 65, 65);
    Panel2->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel2->setAccessibleName(QStringLiteral("Zumbeta"));

    // The logo's labels draw no background of their own, so the panel shows through.
    QPalette logo = Label4->palette();
    // A COLORREF holds red in its lowest byte: 16561807 = 252 × 65536 + 182 × 256 + 143, which is
    // red 143, green 182, blue 252.
    logo.setColor(QPalette::WindowText, QColor(rgbFromColorRef(LogoColor)));
    for (QLabel* part : {static_cast<QLabel*>(Label4), static_cast<QLabel*>(Label6)}) {
        part->setAutoFillBackground(false);
        part->setPalette(logo);
    }
    Label4->setFont(sized(QFont(QStringLiteral("Arial Black")), 13, false));
    Label6->setFont(sized(QFont(QStringLiteral("Arial Black")), 15, true));
    placeLabel(Label4, "Label4", 6, 11);
    placeLabel(Label6, "Label6", 28, 41);
    // The double click is hooked to the "eta" half alone; Label4 is a plain QLabel without a
    // handler.
    Label6->OnDblClick = [this] { Label6DblClick(); };

    // These show settings of the build, which are text, never markup.
    for (QLabel* text : {Label1, Label2, static_cast<QLabel*>(Label3)})
        text->setTextFormat(Qt::PlainText);
    Label1->setFont(sized(FormFont(), 11, true));
    placeLabel(Label1, "Label1", 96, 16);
    QPalette navy = Label2->palette();
    navy.setColor(QPalette::WindowText, QColor(0, 0, 128));
    Label2->setPalette(navy);
    Label2->setFont(sized(FormFont(), 19, true));
    placeLabel(Label2, "Label2", 112, 32);
    setLinkStyle(*Label3);
    Label3->setToolTip(QStringLiteral("Enviar un mail..."));
    placeLabel(Label3, "Label3", 120, 64);
    Label3->OnClick = [this] { Label3Click(); };

    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setAccessibleName(QStringLiteral("Aviso de uso"));
    Memo1->setGeometry(16, 96, 265, 57);
    Memo1->setReadOnly(true);
    // The notice has 15 lines and the box is 57 pixels high, so there is always something to
    // scroll to.
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette buttonFace = Memo1->palette();
    // Base is the role an editor paints its background with; giving it the button colour makes the
    // read-only text blend with the panel.
    buttonFace.setColor(QPalette::Base, buttonFace.color(QPalette::Button));
    Memo1->setPalette(buttonFace);
    Memo1->setPlainText(notice().join(QLatin1Char('\n')));
}

// Static because it is the constructor's default argument, evaluated before a dialog exists.
QString TFormAcerca::defaultAddress()
{
    return QString::fromUtf8(BuildSettings::contactAddress);
}

// The lines are broken by hand for the width of Memo1, and the empty entries become blank lines
// between paragraphs once the constructor joins the list with '\n'.
QStringList TFormAcerca::notice()
{
    return {
        QStringLiteral("Zumbeta es un programa gratuito, libre"),
        QStringLiteral("de spyware, malware y banners."),
        QString(),
        QStringLiteral("Comentarios, sugerencias y fallas que"),
        QStringLiteral("encuentres son bienvenidos por mail a"),
        QStringLiteral("la dirección que figura arriba."),
        QString(),
        QStringLiteral("Se puede copiar y pasar a otras"),
        QStringLiteral("personas, pero no modificar."),
        QStringLiteral("Está prohibida su venta."),
        QString(),
        QStringLiteral("El autor no se responsabiliza por daños"),
        QStringLiteral("en el equipo del usuario, incluidas las"),
        QStringLiteral("incompatibilidades."),
        QStringLiteral("¡Que lo disfrutes!"),
    };
}

// Uses the address given to the constructor, not the label's text, and builds the URL at each
// click with the application's name as subject.
void TFormAcerca::Label3Click()
{
    m_platform.shell.ShellExecute(nullptr, QStringLiteral("open"),
                                  mailtoUrl(m_contactAddress, QCoreApplication::applicationName()),
                                  QString(), QString(), SW_SHOWNORMAL);
}

// The effect is called before the message box, on the screen that holds the dialog; swapping the
// two would put it off until the message is dismissed.
void TFormAcerca::Label6DblClick()
{
    playScreenEffect(screen());
    m_platform.dialogs.MessageBoxA(
        this, QStringLiteral("¡¡¡ Felicitaciones !!! Descubriste un código oculto :-P !!!"),
        QStringLiteral("Easter Egg"), MB_OK | MB_ICONWARNING);
}
