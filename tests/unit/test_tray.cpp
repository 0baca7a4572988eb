/*
 * Checks a notification-area icon component at three levels: the component against a fake platform
 * that records its calls, the Qt-backed area driven directly with hand-made records, and both
 * joined together. In the first level, setters on the component turn into recorded ADD, MODIFY and
 * DELETE calls, while mouse messages sent to the component's handle come back as handler calls or
 * a popup menu. In the second, Qt activations are turned into the same mouse messages and posted
 * to the window named in the record. The fake and the owner object are rebuilt around the tests,
 * and components must be gone before the area or platform they call into.
 */
#include "platform/linux/SystemTrayArea.h"
#include "tests/fakes/FakePlatform.h"
#include "tray/WTaskBar.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <memory>

// Qt Test stores data columns as meta-types, so the enum has to be declared as one before
// addColumn and QFETCH can use it.
Q_DECLARE_METATYPE(QSystemTrayIcon::ActivationReason)

namespace {

// An icon of one colour, so a recorded copy tells which image the area was given.
QIcon colourIcon(Qt::GlobalColor colour)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(colour);
    return QIcon(pixmap);
}

// Reduces an icon to a word that can be compared in a string list. The null check comes first
// because a null icon has no pixel to sample. One corner pixel is enough since colourIcon fills
// the whole 16 by 16 image, and asking for that same size avoids scaling.
QString colourName(const QIcon& icon)
{
    if (icon.isNull())
        return QStringLiteral("none");
    const QColor colour = icon.pixmap(16, 16).toImage().pixelColor(0, 0);
    if (colour == Qt::red)
        return QStringLiteral("red");
    if (colour == Qt::blue)
        return QStringLiteral("blue");
    return QStringLiteral("other");
}

// A message outside the three known ones is shown as its number, so an unexpected call is still
// readable in a failed list comparison.
QString actionName(DWORD message)
{
    switch (message) {
    case NIM_ADD:
        return QStringLiteral("ADD");
    case NIM_MODIFY:
        return QStringLiteral("MODIFY");
    case NIM_DELETE:
        return QStringLiteral("DELETE");
    }
    return QString::number(message);
}

// The view over the array ends at the first zero, or at the array's end if there is none. Anything
// stored after the first zero is therefore invisible here, and tests that care about leftovers
// must look at szTip itself.
QString tipOf(const NOTIFYICONDATA& data)
{
    return QStringView(data.szTip).toString();
}

// Records the window messages an object receives.
class MessageRecorder : public QObject {
public:
    // Recording works through an event filter, so the watched object needs no special class. Qt
    // drops the filter by itself when either object is destroyed.
    explicit MessageRecorder(QObject* watched) { watched->installEventFilter(this); }

    struct Message {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    std::vector<Message> messages;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == WindowMessageEvent::eventType()) {
            // The cast is valid only because the event type was compared first.
            const auto* message = static_cast<WindowMessageEvent*>(event);
            messages.push_back({message->message, message->wParam, message->lParam});
            // Returning true stops the event, so the watched object records a message but does not
            // handle it. Other events fall through to false and are delivered as usual.
            return true;
        }
        return false;
    }
};

// The base component with its unpublished mouse events written to a log.
class LoggingTaskbar : public TCustomWinTaskbar {
public:
    LoggingTaskbar(QObject* owner, Platform& platform) : TCustomWinTaskbar(owner, platform)
    {
        // Any button that is neither left nor right is logged as "middle".
        const auto buttonName = [](TMouseButton button) {
            return button == mbLeft ? "left" : button == mbRight ? "right" : "middle";
        };
        OnDblClick = [this](QObject*) { log << QStringLiteral("dblclick"); };
        // Builds one handler per event name. The inner lambda copies the helper and the name
        // pointer, because both are used long after this constructor has returned; the pointer
        // stays valid as it refers to a string literal. A left press at 100,120 with no shift keys
        // gives "down left 0 100,120".
        const auto logButton = [this, buttonName](const char* what) {
            return [this, buttonName, what](QObject*, TMouseButton button, TShiftState shift, int x,
                                            int y) {
                log << QStringLiteral("%1 %2 %3 %4,%5")
                           .arg(QLatin1String(what), QLatin1String(buttonName(button)))
                           .arg(int(shift))
                           .arg(x)
                           .arg(y);
            };
        };
        OnMouseDown = logButton("down");
        OnMouseUp = logButton("up");
        OnMouseMove = [this](QObject*, TShiftState shift, int x, int y) {
            log << QStringLiteral("move %1 %2,%3").arg(int(shift)).arg(x).arg(y);
        };
    }

    QStringList log;
};

} // namespace

// Qt Test runs a function ending in _data first and then its partner once for each row added
// there. init and cleanup surround each of those rows, so no recorded call or component state
// passes from one row to the next.
class TestTray : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void recordIsFilledAtCreation();
    void notificationActions_data();
    void notificationActions();
    void hintBecomesTip_data();
    void hintBecomesTip();
    void sameHintMakesNoCall();
    void messageHandlerMapsMouseMessages_data();
    void messageHandlerMapsMouseMessages();
    void gestures_data();
    void gestures();
    void clickBringsOwnerToForeground_data();
    void clickBringsOwnerToForeground();
    void rightPressWithoutMenuDoesNothing();
    void rightPressPopsMenuUpAtCursor();
    void popUpMenuClearedWhenMenuDestroyed();
    void destroyingRemovesIcon_data();
    void destroyingRemovesIcon();

    void activationMouseMessages_data();
    void activationMouseMessages();
    void trayAreaAddModifyDelete();
    void trayAreaPostsActivationsToIconWindow();
    void trayActivationsReachComponent_data();
    void trayActivationsReachComponent();
    void attentionRequestsOfOtherKindsAreRefused_data();
    void attentionRequestsOfOtherKindsAreRefused();

private:
    // Declared before the owner so that it is destroyed after it: components owned by m_owner call
    // into the fake while they are being destroyed.
    std::unique_ptr<FakePlatform> m_fake;
    std::unique_ptr<QObject> m_owner;
};

void TestTray::init()
{
    m_fake = std::make_unique<FakePlatform>();
    m_owner = std::make_unique<QObject>();
    // A fixed cursor position makes logged coordinates predictable; the mouse message rows expect
    // exactly 100,120.
    QCursor::setPos(100, 120);
}

void TestTray::cleanup()
{
    // The owner goes first, since deleting it can delete a component whose destructor still
    // reports an icon removal to the fake.
    m_owner.reset();
    m_fake.reset();
}

void TestTray::recordIsFilledAtCreation()
{
    // The component sits on the stack although it has a parent. That works because it is destroyed
    // at the end of this function, before cleanup deletes the owner, and so has already left the
    // owner's child list.
    TWinTaskbar taskbar(m_owner.get(), m_fake->platform);
    QCOMPARE(taskbar.parent(), m_owner.get());
    QVERIFY(m_fake->notifyArea.calls.empty());
    QCOMPARE(taskbar.ShowIcon(), false);
    QVERIFY(taskbar.Icon().isNull());
    QVERIFY(taskbar.Hint().isEmpty());
    QVERIFY(!taskbar.PopUpMenu());
    QVERIFY(!taskbar.OnClick);
    QVERIFY(!taskbar.OnDblClick);

    // Showing without an image still makes one call, which is enough to inspect the record the
    // component prepared.
    taskbar.setShowIcon(true);
    QCOMPARE(m_fake->notifyArea.calls.size(), 1u);
    const NOTIFYICONDATA& data = m_fake->notifyArea.calls[0].data;
    // A fixed value rather than the size of this struct: the 64 two-byte units of szTip alone take
    // 128 bytes.
    QCOMPARE(data.cbSize, 88u);
    QVERIFY(data.hWnd);
    QCOMPARE(data.hWnd, taskbar.Handle());
    // The record names the component's own message window, not the owner, so icon messages and
    // messages meant for the owner stay apart.
    QVERIFY(data.hWnd != m_owner.get());
    QCOMPARE(data.uID, 0u);
    // Comparing with both the number and the names pins the constants too: 1 + 2 + 4 = 7 here, and
    // 1024 + 123 = 1147 for the callback message below.
    QCOMPARE(data.uFlags, 7u);
    QCOMPARE(data.uFlags, NIF_MESSAGE | NIF_ICON | NIF_TIP);
    QCOMPARE(data.uCallbackMessage, 1147u);
    QCOMPARE(data.uCallbackMessage, WM_USER + 123);
    QCOMPARE(data.hIcon, nullptr);
}

// Each row lists setter steps and the calls they must cause, one call per step. The icon belongs
// in the area only while it is shown and has an image: entering that state gives ADD, a change
// within it gives MODIFY, and anything else gives DELETE, even if nothing was there. So "red",
// "show", "blue" gives DELETE while still hidden, then ADD red, then MODIFY blue.
void TestTray::notificationActions_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("calls");

    QTest::newRow("shown with an empty icon adds nothing")
        << QStringList{"show"} << QStringList{"DELETE none"};
    QTest::newRow("an icon, then shown, is added")
        << QStringList{"red", "show"} << QStringList{"DELETE none", "ADD red"};
    QTest::newRow("a new image while shown modifies in place")
        << QStringList{"red", "show", "blue"}
        << QStringList{"DELETE none", "ADD red", "MODIFY blue"};
    QTest::newRow("blinking alternates in place")
        << QStringList{"red", "show", "blue", "red", "blue"}
        << QStringList{"DELETE none", "ADD red", "MODIFY blue", "MODIFY red", "MODIFY blue"};
    QTest::newRow("hidden removes, shown again adds")
        << QStringList{"red", "show", "hide", "show"}
        << QStringList{"DELETE none", "ADD red", "DELETE none", "ADD red"};
    QTest::newRow("an image given while shown but empty is added")
        << QStringList{"show", "red", "blue"}
        << QStringList{"DELETE none", "ADD red", "MODIFY blue"};
    QTest::newRow("clearing the image while shown removes it")
        << QStringList{"red", "show", "clear", "red"}
        << QStringList{"DELETE none", "ADD red", "DELETE none", "ADD red"};
    QTest::newRow("a new image while hidden stays out")
        << QStringList{"red", "blue", "show"}
        << QStringList{"DELETE none", "DELETE none", "ADD blue"};
    QTest::newRow("a new hint while shown modifies the tip")
        << QStringList{"red", "show", "hint"}
        << QStringList{"DELETE none", "ADD red", "MODIFY red Otra"};
}

void TestTray::notificationActions()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, calls);

    TWinTaskbar taskbar(m_owner.get(), m_fake->platform);
    // Steps are plain words matched one by one, and a word without a branch does nothing, so a new
    // step in the table needs a branch here as well.
    for (const QString& step : steps) {
        if (step == "show")
            taskbar.setShowIcon(true);
        else if (step == "hide")
            taskbar.setShowIcon(false);
        else if (step == "red")
            taskbar.setIcon(colourIcon(Qt::red));
        else if (step == "blue")
            taskbar.setIcon(colourIcon(Qt::blue));
        else if (step == "clear")
            taskbar.setIcon(QIcon());
        else if (step == "hint")
            taskbar.setHint(QStringLiteral("Otra"));
    }

    QStringList made;
    for (const auto& call : m_fake->notifyArea.calls) {
        // The handle is set exactly while the icon is in the area, and it is the image shown.
        QCOMPARE(call.data.hIcon != nullptr, call.message != NIM_DELETE);
        QString line = actionName(call.message) + ' ' + colourName(call.icon);
        // The tip is appended only when there is one, which lets rows without a hint keep the
        // short form "ADD red" while the hint row ends in "MODIFY red Otra".
        if (!tipOf(call.data).isEmpty())
            line += ' ' + tipOf(call.data);
        made << line;
    }
    QCOMPARE(made, calls);
    // The component starts hidden and the rows alternate show and hide, so more shows than hides
    // means it ends shown: "show", "hide", "show" counts 2 against 1.
    QCOMPARE(taskbar.ShowIcon(), steps.count("show") > steps.count("hide"));
}

// The tip array has 64 units and the last must stay zero, leaving 63 for text. The rows sit on
// both sides of that limit: 63 characters pass whole, 64 lose one.
void TestTray::hintBecomesTip_data()
{
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QString>("tip");

    const QString eighty = QString("0123456789").repeated(8);
    QTest::newRow("short") << QStringLiteral("Zumbeta") << QStringLiteral("Zumbeta");
    QTest::newRow("80 characters show their first 63") << eighty << eighty.left(63);
    QTest::newRow("63 characters fit") << eighty.left(63) << eighty.left(63);
    QTest::newRow("64 characters lose the last") << eighty.left(64) << eighty.left(63);
    QTest::newRow("accents") << QStringLiteral("Menú de la alarma")
                             << QStringLiteral("Menú de la alarma");
    // This character takes two UTF-16 units. After 62 letters it would fill units 63 and 64, so
    // the cut would fall between its halves and the whole character is dropped. After 61 letters
    // it ends exactly at unit 63 and stays, and only the "b" is lost.
    const QString clock = QString::fromUtf8("\U0001F570");
    QTest::newRow("a character beyond 16 bits is not split")
        << QString(62, 'a') + clock + "b" << QString(62, 'a');
    QTest::newRow("a character beyond 16 bits that fits stays")
        << QString(61, 'a') + clock + "b" << QString(61, 'a') + clock;
}

void TestTray::hintBecomesTip()
{
    QFETCH(QString, hint);
    QFETCH(QString, tip);

    TWinTaskbar taskbar(m_owner.get(), m_fake->platform);
    taskbar.setHint(hint);
    // Only the record's copy is shortened; the property keeps the full text. The component is
    // hidden here, so the new tip travels in a DELETE call.
    QCOMPARE(taskbar.Hint(), hint);
    QCOMPARE(m_fake->notifyArea.calls.size(), 1u);
    const auto& call = m_fake->notifyArea.calls.back();
    QCOMPARE(call.message, NIM_DELETE);
    QCOMPARE(tipOf(call.data), tip);
    QCOMPARE(call.data.szTip[63], u'\0');

    // A shorter hint afterwards leaves nothing of the longer one behind.
    taskbar.setHint(QStringLiteral("Z"));
    const auto& shorter = m_fake->notifyArea.calls.back().data;
    QCOMPARE(tipOf(shorter), QStringLiteral("Z"));
    // tipOf would stop at the first zero and miss remains of the longer hint, so the rest of the
    // array is checked unit by unit.
    QVERIFY(std::all_of(std::begin(shorter.szTip) + 1, std::end(shorter.szTip),
                        [](char16_t unit) { return unit == u'\0'; }));
}

void TestTray::sameHintMakesNoCall()
{
    TWinTaskbar taskbar(m_owner.get(), m_fake->platform);
    // A null string counts as equal to the initial empty hint, so no call is made even the first
    // time.
    taskbar.setHint(QString());
    QVERIFY(m_fake->notifyArea.calls.empty());

    taskbar.setIcon(colourIcon(Qt::red));
    taskbar.setShowIcon(true);
    taskbar.setHint(QStringLiteral("Zumbeta"));
    const auto calls = m_fake->notifyArea.calls.size();
    taskbar.setHint(QStringLiteral("Zumbeta"));
    QCOMPARE(m_fake->notifyArea.calls.size(), calls);
    QCOMPARE(tipOf(m_fake->notifyArea.calls.back().data), QStringLiteral("Zumbeta"));
}

// The callback message must match 1147 exactly, and the mouse message arrives in lParam. A
// double-click message of any button logs only "dblclick", with no press entry beside it. Mouse
// messages without a mapping, and other window messages such as 1148, leave the log empty.
void TestTray::messageHandlerMapsMouseMessages_data()
{
    QTest::addColumn<UINT>("message");
    QTest::addColumn<UINT>("mouseMessage");
    QTest::addColumn<QStringList>("log");

    QTest::newRow("move") << 1147u << WM_MOUSEMOVE << QStringList{"move 0 100,120"};
    QTest::newRow("left down") << 1147u << WM_LBUTTONDOWN << QStringList{"down left 0 100,120"};
    QTest::newRow("right down") << 1147u << WM_RBUTTONDOWN << QStringList{"down right 0 100,120"};
    QTest::newRow("middle down") << 1147u << WM_MBUTTONDOWN << QStringList{"down middle 0 100,120"};
    QTest::newRow("left up") << 1147u << WM_LBUTTONUP << QStringList{"up left 0 100,120"};
    QTest::newRow("right up") << 1147u << WM_RBUTTONUP << QStringList{"up right 0 100,120"};
    QTest::newRow("middle up") << 1147u << WM_MBUTTONUP << QStringList{"up middle 0 100,120"};
    QTest::newRow("left double") << 1147u << WM_LBUTTONDBLCLK << QStringList{"dblclick"};
    QTest::newRow("right double") << 1147u << WM_RBUTTONDBLCLK << QStringList{"dblclick"};
    QTest::newRow("middle double") << 1147u << WM_MBUTTONDBLCLK << QStringList{"dblclick"};
    QTest::newRow("wheel") << 1147u << 0x020Au << QStringList{};
    QTest::newRow("zero") << 1147u << 0u << QStringList{};
    QTest::newRow("another message") << WM_USER << WM_LBUTTONDOWN << QStringList{};
    QTest::newRow("the next message") << 1148u << WM_LBUTTONUP << QStringList{};
}

void TestTray::messageHandlerMapsMouseMessages()
{
    QFETCH(UINT, message);
    QFETCH(UINT, mouseMessage);
    QFETCH(QStringList, log);

    LoggingTaskbar taskbar(m_owner.get(), m_fake->platform);
    // SendMessage delivers before it returns, so the log can be compared straight away.
    SendMessage(taskbar.Handle(), message, 0, mouseMessage);
    QCOMPARE(taskbar.log, log);

    // The position is read when the message is handled, not when it was queued.
    taskbar.log.clear();
    // The message is queued with the cursor at 100,120, and the cursor moves before delivery. A
    // press must then log 7,9. Rows without coordinates are left as they were by the replacement.
    PostMessage(taskbar.Handle(), message, 0, mouseMessage);
    QCursor::setPos(7, 9);
    QCoreApplication::sendPostedEvents(taskbar.Handle());
    QCOMPARE(taskbar.log, log.replaceInStrings("100,120", "7,9"));
}

void TestTray::gestures_data()
{
    QTest::addColumn<QList<UINT>>("mouseMessages");
    QTest::addColumn<bool>("clickHandler");
    QTest::addColumn<bool>("dblClickHandler");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<int>("dblClicks");

    const QList<UINT> click{WM_LBUTTONDOWN, WM_LBUTTONUP};
    // The order in which a double click arrives: a full first click, then the double-click message
    // in place of the second press, then the second release.
    const QList<UINT> dblClick{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP};
    QTest::newRow("click") << click << true << true << 1 << 0;
    // Two quick press and release pairs remain two clicks. Only the double-click message makes a
    // double click; the component does not work it out from timing.
    QTest::newRow("two clicks") << click + click << true << true << 2 << 0;
    QTest::newRow("double click with both handlers") << dblClick << true << true << 1 << 1;
    // Without a double-click handler the second press counts as an ordinary one, so its release is
    // a second click. With the handler set, as in the row above, that release is swallowed and the
    // result is one click and one double click.
    QTest::newRow("double click with a click handler only") << dblClick << true << false << 2 << 0;
    QTest::newRow("double click with a double-click handler only")
        << dblClick << false << true << 0 << 1;
    // Checks that the swallowed release does not carry over: one click comes from the first half
    // of the double click and one from the click after it, giving 2 and 1.
    QTest::newRow("double click, then a click") << dblClick + click << true << true << 2 << 1;
    QTest::newRow("click without handlers") << click << false << false << 0 << 0;
    QTest::newRow("press without release") << QList<UINT>{WM_LBUTTONDOWN} << true << true << 0 << 0;
    QTest::newRow("right click") << QList<UINT>{WM_RBUTTONDOWN, WM_RBUTTONUP} << true << true << 0
                                 << 0;
    QTest::newRow("middle click") << QList<UINT>{WM_MBUTTONDOWN, WM_MBUTTONUP} << true << true << 0
                                  << 0;
    QTest::newRow("move") << QList<UINT>{WM_MOUSEMOVE} << true << true << 0 << 0;
}

void TestTray::gestures()
{
    QFETCH(QList<UINT>, mouseMessages);
    QFETCH(bool, clickHandler);
    QFETCH(bool, dblClickHandler);
    QFETCH(int, clicks);
    QFETCH(int, dblClicks);

    TWinTaskbar taskbar(m_owner.get(), m_fake->platform);
    int clicked = 0;
    int dblClicked = 0;
    // The handlers are assigned only when the row asks, because the presence of OnDblClick itself
    // changes how many clicks are counted.
    if (clickHandler)
        taskbar.OnClick = [&](QObject* sender) {
            // A failed comparison returns from the lambda before the counter goes up, so a wrong
            // sender also shows as a wrong count.
            QCOMPARE(sender, &taskbar);
            ++clicked;
        };
    if (dblClickHandler)
        taskbar.OnDblClick = [&](QObject* sender) {
            QCOMPARE(sender, &taskbar);
            ++dblClicked;
        };
    for (UINT mouseMessage : mouseMessages)
        SendMessage(taskbar.Handle(), WM_USER + 123, 0, mouseMessage);
    QCOMPARE(clicked, clicks);
    QCOMPARE(dblClicked, dblClicks);
    QVERIFY(m_fake->notifyArea.calls.empty());
}

void TestTray::clickBringsOwnerToForeground_data()
{
    QTest::addColumn<QList<UINT>>("mouseMessages");
    QTest::newRow("click") << QList<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP};
    QTest::newRow("double click") << QList<UINT>{WM_LBUTTONDBLCLK};
}

void TestTray::clickBringsOwnerToForeground()
{
    QFETCH(QList<UINT>, mouseMessages);

    QWidget form;
    QWidget other;
    form.show();
    other.show();
    // The other window is made active first; otherwise the form might already be active and the
    // test would pass without the component doing anything.
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));

    // Must come after the form: locals are destroyed in reverse order, so the component is gone
    // before its parent would try to delete a stack object.
    TWinTaskbar taskbar(&form, m_fake->platform);
    QWidget* activeInHandler = nullptr;
    const auto handler = [&](QObject*) {
        // Window activation is asynchronous, so the handler waits for it with events running. This
        // can only succeed if activation was requested before the handler was called. On a timeout
        // the lambda returns early, activeInHandler stays null and the final comparison fails.
        QTRY_VERIFY(QApplication::activeWindow() == &form);
        activeInHandler = QApplication::activeWindow();
    };
    taskbar.OnClick = handler;
    taskbar.OnDblClick = handler;
    for (UINT mouseMessage : mouseMessages)
        SendMessage(taskbar.Handle(), WM_USER + 123, 0, mouseMessage);
    QCOMPARE(activeInHandler, &form);
}

void TestTray::rightPressWithoutMenuDoesNothing()
{
    TWinTaskbar taskbar(m_owner.get(), m_fake->platform);
    MessageRecorder owner(m_owner.get());
    SendMessage(taskbar.Handle(), WM_USER + 123, 0, WM_RBUTTONDOWN);
    SendMessage(taskbar.Handle(), WM_USER + 123, 0, WM_RBUTTONUP);
    // A message for the owner would be posted, not sent, so the queue has to run before its
    // absence proves anything.
    QCoreApplication::processEvents();
    QVERIFY(owner.messages.empty());
    QVERIFY(!QApplication::activePopupWidget());
}

void TestTray::rightPressPopsMenuUpAtCursor()
{
    QMenu menu;
    menu.addAction(QStringLiteral("Salir"));
    TWinTaskbar taskbar(m_owner.get(), m_fake->platform);
    taskbar.setPopUpMenu(&menu);
    QCOMPARE(taskbar.PopUpMenu(), &menu);
    QCOMPARE(taskbar.property("PopUpMenu").value<QMenu*>(), &menu);
    MessageRecorder owner(m_owner.get());

    bool openWhileShown = false;
    QPoint shownAt;
    // Starts at 1 so that the later comparison with 0 fails if the timer never saw the menu open.
    std::size_t messagesWhileShown = 1;
    QTimer closer;
    closer.setInterval(20);
    // The right press below does not return until the menu closes, so the checks made while it is
    // open have to run from a timer, which then closes it. Ticks that come before the menu is
    // visible are ignored.
    QObject::connect(&closer, &QTimer::timeout, &menu, [&] {
        if (!menu.isVisible())
            return;
        openWhileShown = QApplication::activePopupWidget() == &menu;
        shownAt = menu.pos();
        messagesWhileShown = owner.messages.size();
        menu.close();
    });
    closer.start();
    // Differs from the position set in init, which shows that the cursor is read at the time of
    // the press.
    QCursor::setPos(150, 90);
    SendMessage(taskbar.Handle(), WM_USER + 123, 0, WM_RBUTTONDOWN);
    closer.stop();

    QVERIFY(openWhileShown);
    QCOMPARE(shownAt, QPoint(150, 90));
    QCOMPARE(messagesWhileShown, 0u);
    QVERIFY(!menu.isVisible());
    // The owner gets its message only after the menu has closed, and through the event queue,
    // hence the wait. While the menu was open the count was still 0.
    QTRY_COMPARE(owner.messages.size(), 1u);
    QCOMPARE(owner.messages[0].message, WM_USER);
    QCOMPARE(owner.messages[0].wParam, 0u);
    QCOMPARE(owner.messages[0].lParam, 0);

    // The release after the menu and a left button press open nothing.
    SendMessage(taskbar.Handle(), WM_USER + 123, 0, WM_RBUTTONUP);
    SendMessage(taskbar.Handle(), WM_USER + 123, 0, WM_LBUTTONDOWN);
    QCoreApplication::processEvents();
    QCOMPARE(owner.messages.size(), 1u);
}

// The component does not own the menu and must notice its deletion. A right press afterwards takes
// the same path as having no menu at all.
void TestTray::popUpMenuClearedWhenMenuDestroyed()
{
    TWinTaskbar taskbar(m_owner.get(), m_fake->platform);
    auto* menu = new QMenu;
    taskbar.setPopUpMenu(menu);
    delete menu;
    QCOMPARE(taskbar.PopUpMenu(), nullptr);

    MessageRecorder owner(m_owner.get());
    SendMessage(taskbar.Handle(), WM_USER + 123, 0, WM_RBUTTONDOWN);
    QCoreApplication::processEvents();
    QVERIFY(owner.messages.empty());
}

void TestTray::destroyingRemovesIcon_data()
{
    QTest::addColumn<bool>("byOwner");
    QTest::newRow("the component itself") << false;
    QTest::newRow("its owner") << true;
}

void TestTray::destroyingRemovesIcon()
{
    QFETCH(bool, byOwner);

    auto* taskbar = new TWinTaskbar(m_owner.get(), m_fake->platform);
    taskbar->setIcon(colourIcon(Qt::red));
    taskbar->setShowIcon(true);
    const HWND messageWindow = taskbar->Handle();
    // Goes null when the message window is deleted. The raw handle is kept as well, but after the
    // deletion it serves only for comparing addresses.
    QPointer<QObject> messageWindowAlive = messageWindow;
    const auto calls = m_fake->notifyArea.calls.size();
    if (byOwner)
        m_owner.reset();
    else
        delete taskbar;

    // Exactly one more call: removal happens once, whichever of the two is deleted.
    QCOMPARE(m_fake->notifyArea.calls.size(), calls + 1);
    const auto& removal = m_fake->notifyArea.calls.back();
    QCOMPARE(removal.message, NIM_DELETE);
    QCOMPARE(removal.data.hWnd, messageWindow);
    QCOMPARE(removal.data.hIcon, nullptr);
    QVERIFY(!messageWindowAlive);
}

void TestTray::activationMouseMessages_data()
{
    QTest::addColumn<QSystemTrayIcon::ActivationReason>("reason");
    QTest::addColumn<QList<UINT>>("mouseMessages");

    QTest::newRow("left click") << QSystemTrayIcon::Trigger
                                << QList<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP};
    // Qt reports a double click as Trigger followed by DoubleClick, so this reason supplies only
    // the second half. Together they give press, release, double-click, release, the sequence used
    // in gestures_data.
    QTest::newRow("second click of a double click")
        << QSystemTrayIcon::DoubleClick << QList<UINT>{WM_LBUTTONDBLCLK, WM_LBUTTONUP};
    QTest::newRow("right click") << QSystemTrayIcon::Context
                                 << QList<UINT>{WM_RBUTTONDOWN, WM_RBUTTONUP};
    QTest::newRow("middle click") << QSystemTrayIcon::MiddleClick
                                  << QList<UINT>{WM_MBUTTONDOWN, WM_MBUTTONUP};
    QTest::newRow("unknown") << QSystemTrayIcon::Unknown << QList<UINT>{};
}

void TestTray::activationMouseMessages()
{
    QFETCH(QSystemTrayIcon::ActivationReason, reason);
    QFETCH(QList<UINT>, mouseMessages);

    const auto made = SystemTrayArea::mouseMessages(reason);
    QCOMPARE(QList<UINT>(made.begin(), made.end()), mouseMessages);
}

// The area holds one icon at a time, identified by window and uID together. The steps depend on
// each other: refused before the add, accepted while the icon is held, refused again after the
// delete.
void TestTray::trayAreaAddModifyDelete()
{
    SystemTrayArea area;
    QObject window;
    QObject otherWindow;
    const QIcon red = colourIcon(Qt::red);
    const QIcon blue = colourIcon(Qt::blue);
    NOTIFYICONDATA data;
    data.cbSize = 88;
    data.hWnd = &window;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = WM_USER + 123;
    data.hIcon = &red;
    // Copies seven letters without a terminator and relies on the rest of szTip being zero
    // already.
    std::copy_n(u"Zumbeta", 7, data.szTip);

    QCOMPARE(area.Shell_NotifyIcon(NIM_MODIFY, data), FALSE);
    QCOMPARE(area.Shell_NotifyIcon(NIM_DELETE, data), FALSE);
    QVERIFY(!area.trayIcon().isVisible());

    QCOMPARE(area.Shell_NotifyIcon(NIM_ADD, data), TRUE);
    QVERIFY(area.trayIcon().isVisible());
    QCOMPARE(area.trayIcon().toolTip(), QStringLiteral("Zumbeta"));
    QCOMPARE(colourName(area.trayIcon().icon()), QStringLiteral("red"));
    QVERIFY(!area.trayIcon().contextMenu());
    QCOMPARE(area.Shell_NotifyIcon(NIM_ADD, data), FALSE);

    // A tip that fills the record without its terminating zero is read to the end only.
    NOTIFYICONDATA changed = data;
    changed.hIcon = &blue;
    std::fill(std::begin(changed.szTip), std::end(changed.szTip), u'x');
    QCOMPARE(area.Shell_NotifyIcon(NIM_MODIFY, changed), TRUE);
    QVERIFY(area.trayIcon().isVisible());
    QCOMPARE(area.trayIcon().toolTip(), QString(64, 'x'));
    QCOMPARE(colourName(area.trayIcon().icon()), QStringLiteral("blue"));

    // A tip that begins like a byte-order mark keeps that character and its byte order.
    NOTIFYICONDATA marked = changed;
    std::fill(std::begin(marked.szTip), std::end(marked.szTip), u'\0');
    // Code that took U+FFFE for a swapped byte-order mark would drop it and swap the next unit,
    // turning U+5A00 into U+005A, the letter "Z".
    std::copy_n(u"\uFFFE\u5A00", 2, marked.szTip);
    QCOMPARE(area.Shell_NotifyIcon(NIM_MODIFY, marked), TRUE);
    QCOMPARE(area.trayIcon().toolTip(), QStringView(u"\uFFFE\u5A00").toString());

    // Each stranger differs from the held icon in one part of its identity, first the window and
    // then the uID, and either difference is enough for refusal.
    NOTIFYICONDATA stranger = data;
    stranger.hWnd = &otherWindow;
    QCOMPARE(area.Shell_NotifyIcon(NIM_MODIFY, stranger), FALSE);
    QCOMPARE(area.Shell_NotifyIcon(NIM_DELETE, stranger), FALSE);
    stranger = data;
    stranger.uID = 1;
    QCOMPARE(area.Shell_NotifyIcon(NIM_DELETE, stranger), FALSE);
    QVERIFY(area.trayIcon().isVisible());

    QCOMPARE(area.Shell_NotifyIcon(NIM_DELETE, data), TRUE);
    QVERIFY(!area.trayIcon().isVisible());
    QCOMPARE(area.Shell_NotifyIcon(NIM_DELETE, data), FALSE);
    QCOMPARE(area.Shell_NotifyIcon(NIM_MODIFY, data), FALSE);
    // The record refused a moment ago is now accepted, which shows that the delete freed the place
    // for a different icon.
    QCOMPARE(area.Shell_NotifyIcon(NIM_ADD, stranger), TRUE);
    QVERIFY(area.trayIcon().isVisible());
    QCOMPARE(area.Shell_NotifyIcon(99, data), FALSE);
}

void TestTray::trayAreaPostsActivationsToIconWindow()
{
    SystemTrayArea area;
    QObject window;
    MessageRecorder recorder(&window);
    const QIcon red = colourIcon(Qt::red);
    NOTIFYICONDATA data;
    data.hWnd = &window;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = WM_USER + 123;
    data.hIcon = &red;

    area.activated(QSystemTrayIcon::Trigger);
    QCoreApplication::processEvents();
    QVERIFY(recorder.messages.empty());

    area.Shell_NotifyIcon(NIM_ADD, data);
    area.activated(QSystemTrayIcon::Context);
    // Still empty because the area posts its messages; they arrive, in press then release order,
    // once events are processed.
    QVERIFY(recorder.messages.empty());
    QCoreApplication::processEvents();
    QCOMPARE(recorder.messages.size(), 2u);
    for (const auto& message : recorder.messages) {
        QCOMPARE(message.message, WM_USER + 123);
        QCOMPARE(message.wParam, 0u);
    }
    QCOMPARE(recorder.messages[0].lParam, LPARAM(WM_RBUTTONDOWN));
    QCOMPARE(recorder.messages[1].lParam, LPARAM(WM_RBUTTONUP));

    // The tray icon's own signal takes the same path.
    recorder.messages.clear();
    // The accessor returns a const reference while the signal is a non-const member, hence the
    // cast.
    emit const_cast<QSystemTrayIcon&>(area.trayIcon()).activated(QSystemTrayIcon::MiddleClick);
    QCoreApplication::processEvents();
    QCOMPARE(recorder.messages.size(), 2u);
    QCOMPARE(recorder.messages[0].lParam, LPARAM(WM_MBUTTONDOWN));

    recorder.messages.clear();
    area.Shell_NotifyIcon(NIM_DELETE, data);
    area.activated(QSystemTrayIcon::Trigger);
    QCoreApplication::processEvents();
    QVERIFY(recorder.messages.empty());

    // A window gone while its icon is up gets nothing.
    auto gone = std::make_unique<QObject>();
    data.hWnd = gone.get();
    area.Shell_NotifyIcon(NIM_ADD, data);
    // The window is destroyed without a NIM_DELETE, so the area still holds its icon. There is
    // nothing left to record a message; the check is that the activation and the event run
    // complete.
    gone.reset();
    area.activated(QSystemTrayIcon::Trigger);
    QCoreApplication::processEvents();
}

void TestTray::trayActivationsReachComponent_data()
{
    QTest::addColumn<QList<QSystemTrayIcon::ActivationReason>>("activations");
    QTest::addColumn<bool>("dblClickHandler");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<int>("dblClicks");

    using Reasons = QList<QSystemTrayIcon::ActivationReason>;
    const Reasons dblClick{QSystemTrayIcon::Trigger, QSystemTrayIcon::DoubleClick};
    QTest::newRow("click") << Reasons{QSystemTrayIcon::Trigger} << false << 1 << 0;
    QTest::newRow("double click with a double-click handler") << dblClick << true << 1 << 1;
    QTest::newRow("double click with a click handler only") << dblClick << false << 2 << 0;
    QTest::newRow("right click without menu")
        << Reasons{QSystemTrayIcon::Context} << true << 0 << 0;
    QTest::newRow("middle click") << Reasons{QSystemTrayIcon::MiddleClick} << true << 0 << 0;
}

void TestTray::trayActivationsReachComponent()
{
    QFETCH(QList<QSystemTrayIcon::ActivationReason>, activations);
    QFETCH(bool, dblClickHandler);
    QFETCH(int, clicks);
    QFETCH(int, dblClicks);

    // Declared before the component, whose destructor makes a last removal call through the
    // platform into this area.
    SystemTrayArea area;
    FakePlatform& fake = *m_fake;
    // Members are filled by position, so the order here has to follow the Platform struct. The
    // real area takes the notification slot and the rest come from the fake.
    Platform trayPlatform{
        fake.clock, fake.kernel,  fake.ports, fake.events,     fake.multimedia, fake.shell,
        fake.power, fake.dialogs, area,       fake.sleepGuard, fake.wakeTimer,  fake.soundOutput};
    TWinTaskbar taskbar(m_owner.get(), trayPlatform);
    int clicked = 0;
    int dblClicked = 0;
    taskbar.OnClick = [&](QObject*) { ++clicked; };
    if (dblClickHandler)
        taskbar.OnDblClick = [&](QObject*) { ++dblClicked; };
    taskbar.setHint(QStringLiteral("Zumbeta"));
    taskbar.setIcon(colourIcon(Qt::red));
    taskbar.setShowIcon(true);
    QVERIFY(area.trayIcon().isVisible());
    QCOMPARE(area.trayIcon().toolTip(), QStringLiteral("Zumbeta"));

    for (auto reason : activations)
        area.activated(reason);
    // The activations above only queued mouse messages; the counters move here.
    QCoreApplication::processEvents();
    QCOMPARE(clicked, clicks);
    QCOMPARE(dblClicked, dblClicks);

    taskbar.setShowIcon(false);
    QVERIFY(!area.trayIcon().isVisible());
}

void TestTray::attentionRequestsOfOtherKindsAreRefused_data()
{
    QTest::addColumn<bool>("toWindow");
    QTest::addColumn<DWORD>("flags");
    QTest::addColumn<BOOL>("accepted");
    QTest::newRow("window, until in the foreground")
        << true << (FLASHW_TRAY | FLASHW_TIMERNOFG) << TRUE;
    QTest::newRow("window, a count of flashes") << true << FLASHW_TRAY << FALSE;
    QTest::newRow("not a window") << false << (FLASHW_TRAY | FLASHW_TIMERNOFG) << FALSE;
}

void TestTray::attentionRequestsOfOtherKindsAreRefused()
{
    QFETCH(bool, toWindow);
    QFETCH(DWORD, flags);
    QFETCH(BOOL, accepted);
    SystemTrayArea area;
    QWidget window;
    window.showMinimized();
    QObject notAWindow;
    FLASHWINFO flash;
    flash.cbSize = sizeof flash;
    // The cast gives both branches the common type QObject*, which the conditional operator cannot
    // find from two different pointer types here.
    flash.hwnd = toWindow ? static_cast<QObject*>(&window) : &notAWindow;
    flash.dwFlags = flags;
    QCOMPARE(area.FlashWindowEx(flash), accepted);
    // Asked twice, the window is watched for its activation once.
    QCOMPARE(area.FlashWindowEx(flash), accepted);
    // An accepted request leaves one child object on the window, and the second request adds no
    // other. Refused requests leave none.
    QCOMPARE(window.children().size(), accepted ? 1 : 0);
    QEvent activated(QEvent::WindowActivate);
    QApplication::sendEvent(&window, &activated);
    // The watcher is deleted through a deferred delete, which waits in the queue, so that event
    // type is flushed by hand before the children are counted again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(window.children().isEmpty());
}

QTEST_MAIN(TestTray)
#include "test_tray.moc"
