#include "app/Unit1.h"
#include "dialogs/FormCreditos.h"
#include "forms/KeyboardAccess.h"
#include "forms/SkinMenu.h"
#include "tests/fakes/FakeProgram.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

struct Key {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

} // namespace

Q_DECLARE_METATYPE(Key)

// The main window with the keyboard alone, as a person who cannot use the mouse (or a screen
// reader) reaches it.
class TestKeyboard : public QObject {
    Q_OBJECT
private slots:
    void tabVisitsTheControlsInTheWindowsOrder();
    void keysFollowALinkAsAClickDoes_data();
    void keysFollowALinkAsAClickDoes();
    void contextMenuKeysOpenTheMenuAtTheFocusedControl_data();
    void contextMenuKeysOpenTheMenuAtTheFocusedControl();
    void otherKeysLeaveTheLinksAlone();
    void assistiveTechnologySeesLinksInAFrame();
    void focusedLinkShowsItsFocus();
    void aboutMailLinkFromTheKeyboard();
    void tabReachesEveryControlOfTheDialogs_data();
    void tabReachesEveryControlOfTheDialogs();

private:
    // The program with its main window shown and active, so its keys reach it.
    static void showActive(FakeProgram& program);
    // What the keys opened: the modal dialog's or the menu's name, closing it again.
    static QString openedBy(QWidget& control, Key key);
};

void TestKeyboard::showActive(FakeProgram& program)
{
    TForm1& form = *program.form1;
    form.show();
    form.activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), &form);
}

QString TestKeyboard::openedBy(QWidget& control, Key key)
{
    QString opened;
    // A dialog runs its own loop until it is closed; a menu pops up and returns at once.
    QTimer::singleShot(0, &control, [&opened] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            opened = modal->objectName();
            modal->close();
        }
    });
    QTest::keyClick(&control, key.key, key.modifiers);
    if (QWidget* popup = QApplication::activePopupWidget()) {
        opened = popup->objectName();
        popup->close();
    }
    QCoreApplication::processEvents();
    return opened;
}

void TestKeyboard::tabVisitsTheControlsInTheWindowsOrder()
{
    FakeProgram w;
    showActive(w);
    TForm1& form = *w.form1;
    // Top to bottom, as the window shows them; it opens on the arm box.
    const QList<QWidget*> forward{form.Label6, form.Label4, form.Label5, form.CheckBox1};
    QCOMPARE(QApplication::focusWidget(), form.CheckBox1);
    for (QWidget* next : forward) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }
    for (auto previous = forward.crbegin() + 1; previous != forward.crend(); ++previous) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), *previous);
    }
}

void TestKeyboard::keysFollowALinkAsAClickDoes_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<Key>("key");
    QTest::addColumn<QString>("opened");
    const std::pair<const char*, Key> keys[] = {{"Return", {Qt::Key_Return, Qt::NoModifier}},
                                                {"Enter", {Qt::Key_Enter, Qt::KeypadModifier}},
                                                {"Space", {Qt::Key_Space, Qt::NoModifier}}};
    const std::pair<const char*, const char*> links[] = {
        {"Label4", "Form2"}, {"Label5", "Form3"}, {"Label6", "tfXPPopUpMenu1"}};
    for (const auto& [link, opened] : links)
        for (const auto& [name, key] : keys)
            QTest::addRow("%s %s", link, name) << link << key << opened;
}

// Enter and Space run the link's click handler: the alarm time and the action open their
// dialogs, "[+]" its menu.
void TestKeyboard::keysFollowALinkAsAClickDoes()
{
    QFETCH(QString, link);
    QFETCH(Key, key);
    QFETCH(QString, opened);
    FakeProgram w;
    showActive(w);
    auto* control = w.form1->findChild<TLinkLabel*>(link);
    control->setFocus();
    QCOMPARE(openedBy(*control, key), opened);
}

void TestKeyboard::contextMenuKeysOpenTheMenuAtTheFocusedControl_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<Key>("key");
    const std::pair<const char*, Key> keys[] = {{"Menu", {Qt::Key_Menu, Qt::NoModifier}},
                                                {"Shift+F10", {Qt::Key_F10, Qt::ShiftModifier}}};
    for (const char* control : {"Label6", "Label4", "Label5", "CheckBox1"})
        for (const auto& [name, key] : keys)
            QTest::addRow("%s %s", control, name) << control << key;
}

void TestKeyboard::contextMenuKeysOpenTheMenuAtTheFocusedControl()
{
    QFETCH(QString, control);
    QFETCH(Key, key);
    FakeProgram w;
    showActive(w);
    auto* focused = w.form1->findChild<QWidget*>(control);
    focused->setFocus();
    TtfXPPopUpMenu* menu = w.form1->tfXPPopUpMenu1;
    QTest::keyClick(focused, key.key, key.modifiers);
    QCOMPARE(QApplication::activePopupWidget(), menu);
    QCOMPARE(menu->pos(), focused->mapToGlobal(focused->rect().center()));
    menu->close();
}

// Only Enter and Space follow a link; a key with a modifier or any other key does nothing.
void TestKeyboard::otherKeysLeaveTheLinksAlone()
{
    FakeProgram w;
    showActive(w);
    TLinkLabel* link = w.form1->Label4;
    link->setFocus();
    for (Key key : {Key{Qt::Key_Return, Qt::ShiftModifier}, Key{Qt::Key_Space, Qt::ControlModifier},
                    Key{Qt::Key_X, Qt::NoModifier}, Key{Qt::Key_Down, Qt::NoModifier}})
        QCOMPARE(openedBy(*link, key), QString());
    QCOMPARE(QApplication::focusWidget(), link);
}

void TestKeyboard::assistiveTechnologySeesLinksInAFrame()
{
    FakeProgram w;
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(w.form1.get());
    QCOMPARE(window->role(), QAccessible::Window);
    QCOMPARE(window->text(QAccessible::Name), QStringLiteral("Zumbeta"));
    const std::pair<QWidget*, const char*> links[] = {
        {w.form1->Label6, "[+]"}, {w.form1->Label4, "???"}, {w.form1->Label5, "Configurar acción"}};
    for (const auto& [link, name] : links) {
        QAccessibleInterface* control = QAccessible::queryAccessibleInterface(link);
        QCOMPARE(control->role(), QAccessible::Link);
        QCOMPARE(control->text(QAccessible::Name), QString::fromUtf8(name));
        QVERIFY(control->state().focusable);
        QCOMPARE(control->actionInterface()->actionNames(),
                 QStringList{QAccessibleActionInterface::pressAction()});
    }
    // A label that is no link stays text.
    QCOMPARE(QAccessible::queryAccessibleInterface(w.form1->Label1)->role(),
             QAccessible::StaticText);
}

void TestKeyboard::focusedLinkShowsItsFocus()
{
    FakeProgram w;
    showActive(w);
    TLinkLabel* link = w.form1->Label5;
    const QImage unfocused = link->grab().toImage();
    link->setFocus();
    QVERIFY(link->hasFocus());
    QVERIFY(link->grab().toImage() != unfocused);
    w.form1->CheckBox1->setFocus();
    QCOMPARE(link->grab().toImage(), unfocused);
}

// The About box's contact address is a link too: after its button, Tab reaches it, Enter mails.
void TestKeyboard::aboutMailLinkFromTheKeyboard()
{
    FakePlatform fake;
    TFormAcerca about(nullptr, fake.platform, QStringLiteral("someone@example.org"));
    about.show();
    about.activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), &about);
    QCOMPARE(QApplication::focusWidget(), about.BitBtn1);
    QTest::keyClick(about.BitBtn1, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), about.Label3);
    QTest::keyClick(about.Label3, Qt::Key_Return);
    QCOMPARE(fake.shell.requests.size(), size_t(1));
    QVERIFY(fake.shell.requests.front().file.startsWith(QStringLiteral("mailto:someone@")));
    QVERIFY(about.isVisible());
}

void TestKeyboard::tabReachesEveryControlOfTheDialogs_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QStringList>("round");
    // The alarm time's buttons are no tab stops, as designed: Enter is OK, Escape cancels.
    QTest::newRow("alarm time") << "Form2" << QStringList{"hora", "minutos"};
    // A group of radio buttons is one stop, at its checked button; the arrows move within it.
    QTest::newRow("action") << "Form3"
                            << QStringList{"BitBtn1",         "BitBtn2",         "CheckBoxSpeaker",
                                           "ComboBox1",       "CheckBoxWav",     "CheckBoxLoop",
                                           "RadioButtonProg", "Check_cerrarProg"};
    QTest::newRow("About") << "FormAcerca" << QStringList{"BitBtn1", "Label3", "Memo1"};
}

// Tab goes round a dialog's controls from the one it opens on.
void TestKeyboard::tabReachesEveryControlOfTheDialogs()
{
    QFETCH(QString, dialog);
    QFETCH(QStringList, round);
    FakeProgram w;
    // The About box is built when first shown.
    QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
    w.form1->Crditos1->trigger();
    auto* shown = w.form1->findChild<QDialog*>(dialog);
    QVERIFY(shown);
    shown->show();
    shown->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), shown);
    QStringList visited;
    for (qsizetype stop = 0; stop < round.size(); ++stop) {
        visited << QApplication::focusWidget()->objectName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QCOMPARE(visited, round);
    QCOMPARE(QApplication::focusWidget()->objectName(), round.first());
    shown->close();
}

QTEST_MAIN(TestKeyboard)
#include "test_keyboard.moc"
