/*
 * Checks the About window, its mail link, its hidden full-screen effect and the program's two
 * icons. Tests that need the window build it over a fake platform, drive it with simulated clicks
 * and keys, then read back what the fake recorded as shell requests and message boxes. The one
 * thing the tests share is the application name set before the first of them, which the expected
 * mail links contain. The effect's colour function and image are also tested directly, and the
 * icons are compared pixel by pixel with the XPM data included here.
 */
#include "dialogs/FormCreditos.h"
#include "forms/KeyboardAccess.h"
#include "forms/ScreenEffect.h"
#include "resources/BuildSettings.h"
#include "resources/Icons.h"
#include "tests/fakes/FakePlatform.h"

#include "resources/blink-16.xpm"
#include "resources/blink-32.xpm"
#include "resources/blink-64.xpm"
#include "resources/zumbeta-16.xpm"
#include "resources/zumbeta-32.xpm"
#include "resources/zumbeta-64.xpm"

#include <QApplication>
#include <QImage>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <array>

// Qt Test runs the private slots in the order declared. A slot ending in _data fills a table, and
// the slot of the same name without the suffix then runs once per row, so the two must keep
// matching names and QFETCH must use the column names and types declared there.
class TestAbout : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void caption();
    void texts_data();
    void texts();
    void layout_data();
    void layout();
    void looks();
    void notice();
    void closeButtonAccepts_data();
    void closeButtonAccepts();
    void centredOnOwner();
    void mailLink_data();
    void mailLink();
    void effectColor_data();
    void effectColor();
    void effectImage();
    void doubleClickOnSecondLogoLabel();
    void doubleClickOnFirstLogoLabelDoesNothing();
    void icons();
    void iconsShowTheirPictures();
};

namespace {

// The full-screen window of the hidden effect, while it is up.
QWidget* overlay()
{
    // Runs from timer callbacks and from inside the fake message box, so it looks the window up
    // afresh at each call instead of keeping a pointer that could outlive it. The visibility check
    // matters because a hidden window still counts as a top-level widget.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() == QLatin1String("ScreenEffectOverlay") && window->isVisible())
            return window;
    }
    return nullptr;
}

} // namespace

// Qt Test calls this once, before the other slots. An unset application name falls back to the
// executable's name, so the "subject=Zumbeta" expected by the mailLink rows rests on this call.
void TestAbout::initTestCase()
{
    // main() gives the application its title, which the mail link takes as subject.
    QCoreApplication::setApplicationName(QStringLiteral("Zumbeta"));
}

void TestAbout::caption()
{
    FakePlatform fake;
    TFormAcerca about(nullptr, fake.platform);
    QCOMPARE(about.windowTitle(), QStringLiteral("Acerca de Zumbeta 1.0.1"));
    // Building the dialog must not show it; tests that click on it call show() or open()
    // themselves.
    QVERIFY(about.isHidden());
    const Qt::WindowFlags flags = about.windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowContextHelpButtonHint));
}

void TestAbout::texts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::newRow("button") << "BitBtn1"
                            << "Cerrar ventana";
    QTest::newRow("logo, first part") << "Label4"
                                      << "Zumb";
    QTest::newRow("logo, second part") << "Label6"
                                       << "eta";
    // The last three rows take their expected text from the build settings themselves, so a build
    // with other values passes without a change here.
    QTest::newRow("credit line") << "Label1" << QString::fromUtf8(BuildSettings::creditLine);
    QTest::newRow("maker") << "Label2" << QString::fromUtf8(BuildSettings::makerName);
    QTest::newRow("contact") << "Label3" << QString::fromUtf8(BuildSettings::contactAddress);
}

void TestAbout::texts()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    FakePlatform fake;
    TFormAcerca about(nullptr, fake.platform);
    auto* control = about.findChild<QWidget*>(name);
    QVERIFY(control);
    // Reading the text as a Qt property lets one line serve both the push button and the labels,
    // which have no common base class with a text() method.
    const QString shown = control->property("text").toString();
    QCOMPARE(shown, text);
    QCOMPARE(control->accessibleName(), text);
}

void TestAbout::layout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::newRow("BitBtn1") << "BitBtn1" << QRect(168, 184, 137, 25);
    QTest::newRow("Panel1") << "Panel1" << QRect(8, 8, 297, 169);
    QTest::newRow("Panel2") << "Panel2" << QRect(16, 16, 65, 65);
    QTest::newRow("Memo1") << "Memo1" << QRect(16, 96, 265, 57);
    // Labels size themselves to their text: only their corner is fixed.
    QTest::newRow("Label4") << "Label4" << QRect(6, 11, 0, 0);
    // A size of 0 by 0 makes QRect::isEmpty() true, and layout() uses that to tell rows that fix
    // only a corner from rows that fix the whole rectangle.
    QTest::newRow("Label6") << "Label6" << QRect(28, 41, 0, 0);
    QTest::newRow("Label1") << "Label1" << QRect(96, 16, 0, 0);
    QTest::newRow("Label2") << "Label2" << QRect(112, 32, 0, 0);
    QTest::newRow("Label3") << "Label3" << QRect(120, 64, 0, 0);
}

void TestAbout::layout()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    FakePlatform fake;
    TFormAcerca about(nullptr, fake.platform);
    QCOMPARE(about.size(), QSize(314, 215));
    // Equal minimum and maximum sizes mean that the user cannot resize the window, which the fixed
    // positions in the table rely on.
    QCOMPARE(about.minimumSize(), about.maximumSize());
    auto* control = about.findChild<QWidget*>(name);
    QVERIFY(control);
    if (geometry.isEmpty()) {
        QCOMPARE(control->pos(), geometry.topLeft());
        QVERIFY(control->width() > 0);
        // Nothing of the text is cut off by the panel holding it.
        QVERIFY(control->parentWidget()->contentsRect().contains(control->geometry()));
    } else {
        QCOMPARE(control->geometry(), geometry);
    }
    // Everything but the button sits inside the outer panel.
    if (name != QLatin1String("BitBtn1") && name != QLatin1String("Panel1")) {
        QVERIFY(about.Panel1->isAncestorOf(control));
        // Positions are relative to the parent widget. Label4 at x 6 and Label6 at x 28 lie in the
        // small Panel2, while Label1 to Label3 start at x 96 or more and are held by Panel1
        // outside it. Memo1 also has a small x, 16, hence the test on the name.
        if (name.startsWith(QLatin1String("Label")) && geometry.x() < 30)
            QCOMPARE(control->parentWidget(), about.Panel2);
    }
}

void TestAbout::looks()
{
    FakePlatform fake;
    TFormAcerca about(nullptr, fake.platform);

    QVERIFY(about.BitBtn1->isDefault());
    QVERIFY(about.BitBtn1->font().bold());
    QCOMPARE(about.Panel2->frameShadow(), QFrame::Raised);

    const QColor logo(143, 182, 252);
    QCOMPARE(about.Label4->palette().color(QPalette::WindowText), logo);
    QCOMPARE(about.Label6->palette().color(QPalette::WindowText), logo);
    QCOMPARE(about.Label4->font().family(), QStringLiteral("Arial Black"));
    QCOMPARE(about.Label4->font().pixelSize(), 13);
    QVERIFY(!about.Label4->font().bold());
    QCOMPARE(about.Label6->font().pixelSize(), 15);
    QVERIFY(about.Label6->font().bold());
    QVERIFY(!about.Label4->autoFillBackground());
    QVERIFY(!about.Label6->autoFillBackground());

    QVERIFY(about.Label1->font().bold());
    QCOMPARE(about.Label2->palette().color(QPalette::WindowText), QColor(0, 0, 128));
    QCOMPARE(about.Label2->font().pixelSize(), 19);
    QVERIFY(about.Label2->font().bold());

    QCOMPARE(about.Label3->palette().color(QPalette::WindowText), QColor(Qt::blue));
    QVERIFY(about.Label3->font().underline());
    QCOMPARE(about.Label3->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(about.Label3->toolTip(), QStringLiteral("Enviar un mail..."));

    QVERIFY(about.Memo1->isReadOnly());
    QCOMPARE(about.Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // The read-only text takes the button colour as its background, instead of the one an editable
    // field has.
    QCOMPARE(about.Memo1->palette().color(QPalette::Base),
             about.Memo1->palette().color(QPalette::Button));
    for (const char* name :
         {"BitBtn1", "Panel1", "Panel2", "Label1", "Label2", "Label3", "Label4", "Label6", "Memo1"})
        QVERIFY2(!about.findChild<QWidget*>(QLatin1String(name))->accessibleName().isEmpty(), name);
}

void TestAbout::notice()
{
    FakePlatform fake;
    TFormAcerca about(nullptr, fake.platform);
    // toPlainText() separates paragraphs with a newline, so the count of 15 covers blank lines too
    // and does not depend on how the text wraps on screen.
    const QStringList lines = about.Memo1->toPlainText().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 15);
    QCOMPARE(lines.last(), QStringLiteral("¡Que lo disfrutes!"));
    const QString text = lines.join(QLatin1Char(' '));
    // The lines were joined with spaces, so a word is found whichever line holds it. The list goes
    // through fromUtf8 because "daños" is not plain ASCII.
    for (const char* word : {"gratuito", "spyware", "malware", "banners", "mail", "copiar",
                             "modificar", "venta", "daños", "incompatibilidades"})
        QVERIFY2(text.contains(QString::fromUtf8(word)), word);
}

void TestAbout::closeButtonAccepts_data()
{
    QTest::addColumn<bool>("byKey");
    QTest::newRow("click") << false;
    QTest::newRow("Enter") << true;
}

void TestAbout::closeButtonAccepts()
{
    QFETCH(bool, byKey);
    FakePlatform fake;
    TFormAcerca about(nullptr, fake.platform);
    // open() returns at once, unlike exec(), so the test can go on to send its own click or key.
    about.open();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    // The key goes to the dialog and not to the button: Enter must reach BitBtn1 through its being
    // the default button, which looks() checks.
    if (byKey)
        QTest::keyClick(&about, Qt::Key_Return);
    else
        QTest::mouseClick(about.BitBtn1, Qt::LeftButton);
    QVERIFY(about.isHidden());
    QCOMPARE(about.result(), int(QDialog::Accepted));
}

void TestAbout::centredOnOwner()
{
    FakePlatform fake;
    QWidget owner;
    owner.setGeometry(60, 50, 500, 400);
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    TFormAcerca about(&owner, fake.platform);
    about.open();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    const QPoint offset = about.geometry().center() - owner.geometry().center();
    // Centres are whole pixels, so centring a height of 215 in one of 400 leaves half a pixel to
    // round. Two pixels in all, across both axes, are allowed for this.
    QVERIFY2(offset.manhattanLength() <= 2,
             qPrintable(QStringLiteral("%1,%2").arg(offset.x()).arg(offset.y())));
    about.reject();
}

// Each address must stay one recipient, whatever it contains. Characters with a meaning in a
// mailto link (? & = , # and line breaks) are expected percent-encoded, while @ stays as it is and
// the only bare question mark is the one before the subject.
void TestAbout::mailLink_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("target");
    QTest::newRow("plain") << "zumbeta@example.org"
                           << "mailto:zumbeta@example.org?subject=Zumbeta";
    QTest::newRow("a header in the address")
        << "a@example.org?cc=b@example.net"
        << "mailto:a@example.org%3Fcc%3Db@example.net?subject=Zumbeta";
    QTest::newRow("a second query field")
        << "a@example.org&bcc=b@example.net"
        << "mailto:a@example.org%26bcc%3Db@example.net?subject=Zumbeta";
    QTest::newRow("a second recipient") << "a@example.org,b@example.net"
                                        << "mailto:a@example.org%2Cb@example.net?subject=Zumbeta";
    // The percent sign is itself encoded, as %25, so "%3F" becomes "%253F". Left alone, it would
    // be decoded by the reader into a question mark that was not in the address.
    QTest::newRow("an encoded delimiter") << "a%3Fcc=b@example.org"
                                          << "mailto:a%253Fcc%3Db@example.org?subject=Zumbeta";
    QTest::newRow("a line break")
        << "a@example.org\nBcc: b@example.net"
        << "mailto:a@example.org%0ABcc%3A%20b@example.net?subject=Zumbeta";
    QTest::newRow("a fragment and markup")
        << "<b>a</b>@example.org#x"
        << "mailto:%3Cb%3Ea%3C%2Fb%3E@example.org%23x?subject=Zumbeta";
    // Characters outside ASCII are encoded as their UTF-8 bytes: é gives C3 A9.
    QTest::newRow("accented") << "josé@example.org"
                              << "mailto:jos%C3%A9@example.org?subject=Zumbeta";
}

void TestAbout::mailLink()
{
    QFETCH(QString, address);
    QFETCH(QString, target);
    FakePlatform fake;
    TFormAcerca about(nullptr, fake.platform, address);
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    QCOMPARE(about.Label3->text(), address);
    // Plain text format keeps the label from rendering markup in the address, as in the row with
    // <b>.
    QCOMPARE(about.Label3->textFormat(), Qt::PlainText);

    // The label sizes itself to its text, so a point near its corner lies on it for a short or a
    // long address.
    QTest::mouseClick(about.Label3, Qt::LeftButton, {}, QPoint(2, 2));

    // QCOMPARE leaves the function on failure, so front() below is reached only when there is
    // exactly one request.
    QCOMPARE(fake.shell.requests.size(), size_t(1));
    const FakeShell::Request& request = fake.shell.requests.front();
    QCOMPARE(request.owner, nullptr);
    QCOMPARE(request.operation, QStringLiteral("open"));
    QCOMPARE(request.file, target);
    QVERIFY(request.parameters.isEmpty());
    QVERIFY(request.directory.isEmpty());
    QCOMPARE(request.showCommand, SW_SHOWNORMAL);
    // A mail client reading it back finds one recipient, the whole address, and one header.
    const QUrl url(request.file, QUrl::StrictMode);
    QVERIFY2(url.isValid(), qPrintable(url.errorString()));
    QCOMPARE(url.scheme(), QStringLiteral("mailto"));
    QCOMPARE(url.path(QUrl::FullyDecoded), address);
    QCOMPARE(url.query(QUrl::FullyDecoded), QStringLiteral("subject=Zumbeta"));
    // A bare # in the address would have started a fragment and cut off the subject; encoded as
    // %23 it stays in the path.
    QVERIFY(!url.hasFragment());
}

// The expected colours follow x * x * y kept to 32 bits, with the lowest byte as red, the next as
// green, the third as blue and the top one dropped. For x 100 and y 7 that is 70000, or 0x011170:
// red 0x70, green 0x11, blue 0x01.
void TestAbout::effectColor_data()
{
    QTest::addColumn<quint32>("x");
    QTest::addColumn<quint32>("y");
    QTest::addColumn<QColor>("color");
    QTest::newRow("origin") << 0u << 0u << QColor(0, 0, 0);
    QTest::newRow("1 is red 1") << 1u << 1u << QColor(1, 0, 0);
    QTest::newRow("256 is green 1") << 16u << 1u << QColor(0, 1, 0);
    QTest::newRow("65536 is blue 1") << 256u << 1u << QColor(0, 0, 1);
    QTest::newRow("45") << 3u << 5u << QColor(45, 0, 0);
    QTest::newRow("70000 over three bytes") << 100u << 7u << QColor(0x70, 0x11, 0x01);
    QTest::newRow("the top byte is dropped") << 256u << 256u << QColor(0, 0, 0);
    QTest::newRow("2^32 wraps to 0") << 65536u << 1u << QColor(0, 0, 0);
    QTest::newRow("screen corner") << 1920u << 1080u << QColor(0, 0, 0x4E);
    // 3000 * 3000 * 1000 is 9000000000; less twice 2^32 it leaves 410065408, or 0x18711A00, whose
    // top byte 0x18 is dropped.
    QTest::newRow("wraps twice") << 3000u << 1000u << QColor(0x00, 0x1A, 0x71);
    QTest::newRow("largest") << 65535u << 65535u << QColor(0xFF, 0xFF, 0x02);
}

void TestAbout::effectColor()
{
    QFETCH(quint32, x);
    QFETCH(quint32, y);
    QFETCH(QColor, color);
    QCOMPARE(QColor(screenEffectColor(x, y)), color);
}

void TestAbout::effectImage()
{
    const QImage image = screenEffectImage(QSize(300, 200));
    QCOMPARE(image.size(), QSize(300, 200));
    QCOMPARE(image.format(), QImage::Format_RGB32);
    // The samples include the first and last pixels. At (299, 199) the product is 17790799, above
    // 2^24, so the dropped top byte is exercised as well.
    for (const QPoint at : {QPoint(0, 0), QPoint(1, 1), QPoint(16, 1), QPoint(299, 199),
                            QPoint(255, 3), QPoint(123, 45)})
        QCOMPARE(image.pixel(at), screenEffectColor(quint32(at.x()), quint32(at.y())));
    QVERIFY(screenEffectImage(QSize(0, 0)).isNull());
}

void TestAbout::doubleClickOnSecondLogoLabel()
{
    FakePlatform fake;
    TFormAcerca about(nullptr, fake.platform);
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));

    QRect covered;
    QColor cornerColor;
    QTimer watch;
    watch.setInterval(10);
    // The effect is over by the time the double click returns, so a timer has to observe it from
    // within, through the events processed while it is up. It keeps the last geometry and colour
    // seen.
    connect(&watch, &QTimer::timeout, this, [&] {
        if (QWidget* window = overlay()) {
            covered = window->geometry();
            // Pixel (16, 1) is a telling sample: 16 * 16 * 1 is 256, which must show as green 1
            // and nothing else.
            cornerColor = window->grab(QRect(16, 1, 1, 1)).toImage().pixelColor(0, 0);
        }
    });
    watch.start();
    // Starts as true so that the check below also fails if the message box never opens.
    bool overlayWhileBoxOpen = true;
    fake.dialogs.whileMessageBoxOpen = [&] { overlayWhileBoxOpen = overlay() != nullptr; };

    QTest::mouseDClick(about.Label6, Qt::LeftButton);
    watch.stop();

    QCOMPARE(covered, about.screen()->geometry());
    QCOMPARE(cornerColor, QColor(0, 1, 0));
    QVERIFY(!overlay());
    QVERIFY(!overlayWhileBoxOpen);
    QCOMPARE(fake.dialogs.messageBoxes.size(), size_t(1));
    const FakeDialogs::MessageBox& box = fake.dialogs.messageBoxes.front();
    QCOMPARE(box.owner, &about);
    QCOMPARE(box.text,
             QStringLiteral("¡¡¡ Felicitaciones !!! Descubriste un código oculto :-P !!!"));
    QCOMPARE(box.caption, QStringLiteral("Easter Egg"));
    QCOMPARE(box.type, MB_OK | MB_ICONWARNING);
}

void TestAbout::doubleClickOnFirstLogoLabelDoesNothing()
{
    FakePlatform fake;
    TFormAcerca about(nullptr, fake.platform);
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    bool seen = false;
    QTimer watch;
    watch.setInterval(10);
    // Once set, seen stays set, so an overlay that was up for a single poll still fails the test.
    connect(&watch, &QTimer::timeout, this, [&] { seen = seen || overlay(); });
    watch.start();
    QTest::mouseDClick(about.Label4, Qt::LeftButton);
    // Gives an effect that starts late some ten polls in which to be noticed.
    QTest::qWait(100);
    QVERIFY(!seen);
    QVERIFY(fake.dialogs.messageBoxes.empty());
    QVERIFY(fake.shell.requests.empty());
}

void TestAbout::icons()
{
    for (const QIcon& icon : {ZumbetaIcon(), BlinkIcon()}) {
        QCOMPARE(icon.availableSizes(),
                 (QList<QSize>{QSize(64, 64), QSize(32, 32), QSize(16, 16)}));
        for (const QSize size : icon.availableSizes())
            QCOMPARE(icon.pixmap(size).size(), size);
    }
    // Blinking alternates the two, so they must look different at every size.
    for (const int size : {64, 32, 16}) {
        const QImage window = ZumbetaIcon().pixmap(size).toImage();
        const QImage blink = BlinkIcon().pixmap(size).toImage();
        int differing = 0;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x)
                differing += window.pixel(x, y) != blink.pixel(x, y);
        }
        // More than an eighth of the pixels must differ: over 512 at size 64, over 128 at 32 and
        // over 32 at 16.
        QVERIFY2(differing > size * size / 8, qPrintable(QString::number(differing)));
        // Sixteen colours at most, as the notification area of old wanted.
        QSet<QRgb> colours;
        for (const QImage& picture : {window, blink}) {
            for (int y = 0; y < size; ++y) {
                for (int x = 0; x < size; ++x)
                    colours.insert(picture.pixel(x, y));
            }
            QVERIFY(colours.size() <= 16);
            // Each picture is counted by itself; without this the second would be charged with the
            // first one's colours as well.
            colours.clear();
        }
    }
}

// The program reads its compiled-in pictures itself; every pixel is what Qt's own XPM reader
// makes of them, at every size, the transparent ones included.
void TestAbout::iconsShowTheirPictures()
{
    const std::pair<QIcon, std::array<const char* const*, 3>> icons[] = {
        {ZumbetaIcon(), {zumbeta_64_xpm, zumbeta_32_xpm, zumbeta_16_xpm}},
        {BlinkIcon(), {blink_64_xpm, blink_32_xpm, blink_16_xpm}}};
    for (const auto& [icon, pictures] : icons) {
        // The picture's own size selects the pixmap to compare, so the order of the three in the
        // array does not matter.
        for (const char* const* picture : pictures) {
            // Both sides are brought to the same format with alpha, since images in different
            // formats need not compare equal even when they look the same.
            const QImage expected = QImage(picture).convertToFormat(QImage::Format_ARGB32);
            // An unreadable picture gives a null image of size 0, and comparing that with an
            // equally empty pixmap would prove nothing.
            QVERIFY(!expected.isNull());
            QCOMPARE(icon.pixmap(expected.size()).toImage().convertToFormat(QImage::Format_ARGB32),
                     expected);
        }
    }
}

// Provides main() with a QApplication, which widgets and pixmaps need. The moc output is included
// after it because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(TestAbout)
#include "test_about.moc"
