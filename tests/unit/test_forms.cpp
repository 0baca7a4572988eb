#include "forms/Application.h"
#include "forms/CheckBox.h"
#include "forms/Convert.h"
#include "forms/Forms.h"
#include "forms/KeyboardAccess.h"
#include "forms/SkinForm.h"
#include "forms/SkinMenu.h"
#include "forms/Timer.h"
#include "tests/fakes/FakePlatform.h"
#include "tests/fakes/TimerProbe.h"

#include <QAbstractEventDispatcher>
#include <QAccessible>
#include <QElapsedTimer>
#include <QImage>
#include <QTest>
#include <cmath>

class TestForms : public QObject {
    Q_OBJECT
private slots:
    void enablingARunningTimerKeepsItsPhase();
    void enablingAStoppedTimerStartsAFreshInterval();
    void wallClockTimerAimsAtTheNextBoundary_data();
    void wallClockTimerAimsAtTheNextBoundary();
    void wallClockTimerPhaseKeptOrSetAgain();
    void earlyTickWaitsForItsBoundary_data();
    void earlyTickWaitsForItsBoundary();
    void handlerErrorGoesToTheReport();
    void timerUnderItsOwnNestedLoop_data();
    void timerUnderItsOwnNestedLoop();
    void timeText();
    void strToTime_data();
    void strToTime();
    void reportText_data();
    void reportText();
    void oneErrorReportAtATime();
    void frameBorderIsWholeOnEachSide_data();
    void frameBorderIsWholeOnEachSide();
    void focusedLinkFrameHasFourSides_data();
    void focusedLinkFrameHasFourSides();
    void menuBarMeetsTheBorder_data();
    void menuBarMeetsTheBorder();
    void armBoxOutlineIsWhole_data();
    void armBoxOutlineIsWhole();
    void armBoxStaysACheckBox();
};

namespace {

// What is left of the timer's running interval, as its event dispatcher counts it; -1 when stopped.
int remainingMs(TTimer& timer)
{
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    const QList<QAbstractEventDispatcher::TimerInfo> timers = dispatcher->registeredTimers(&timer);
    return timers.isEmpty() ? -1 : dispatcher->remainingTime(timers.constFirst().timerId);
}

// A picture of a widget as a screen scaled by `scale` shows it: the window's size in device
// pixels is rounded as the window system's is.
QImage pictureAt(QWidget& widget, qreal scale)
{
    QImage picture(QSize(qRound(widget.width() * scale), qRound(widget.height() * scale)),
                   QImage::Format_RGB32);
    picture.setDevicePixelRatio(scale);
    picture.fill(Qt::magenta);
    widget.render(&picture);
    return picture;
}

// How many device pixels of `area` have that colour.
int countOf(const QImage& picture, const QRect& area, const QColor& colour)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += picture.pixelColor(x, y) == colour;
    return count;
}

// The device pixels a logical rectangle should cover: its edges rounded to the nearest.
QRect onDevice(const QRect& logical, qreal scale)
{
    const int left = qRound(logical.left() * scale);
    const int top = qRound(logical.top() * scale);
    return {left, top, qRound((logical.right() + 1) * scale) - left,
            qRound((logical.bottom() + 1) * scale) - top};
}

int lineWidthAt(qreal scale)
{
    return std::max(1, qRound(scale));
}

void addScales()
{
    QTest::addColumn<qreal>("scale");
    for (const qreal scale : {1.0, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0})
        QTest::addRow("%g", scale) << scale;
}

QString describe(const QImage& picture, const QRect& area)
{
    QStringList colours;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            colours << picture.pixelColor(x, y).name();
    colours.removeDuplicates();
    return QStringLiteral("(%1,%2 %3x%4): %5")
        .arg(area.x())
        .arg(area.y())
        .arg(area.width())
        .arg(area.height())
        .arg(colours.join(QLatin1Char(' ')));
}

} // namespace

// Both cases compare the timer's remaining time just before and after the call, so no bound on
// how long the machine takes enters them.
void TestForms::enablingARunningTimerKeepsItsPhase()
{
    TTimer timer(nullptr, 300);
    QTest::qWait(150);
    const int before = remainingMs(timer);
    QVERIFY(before >= 0);
    timer.setEnabled(true); // already running: no restart
    timer.rephase();        // nor for a timer that follows no wall clock
    const int after = remainingMs(timer);
    QVERIFY2(after >= 0 && after <= before,
             qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(after)));
}

void TestForms::enablingAStoppedTimerStartsAFreshInterval()
{
    TTimer timer(nullptr, 300, false);
    int fired = 0;
    timer.OnTimer = [&] { ++fired; };
    QCOMPARE(remainingMs(timer), -1);
    timer.setEnabled(true);
    QVERIFY(remainingMs(timer) > 150);
    QTRY_COMPARE_WITH_TIMEOUT(fired, 1, 2000);
    timer.setEnabled(false);
    QCOMPARE(remainingMs(timer), -1);
    QTest::qWait(400);
    QCOMPARE(fired, 1);
}

void TestForms::wallClockTimerAimsAtTheNextBoundary_data()
{
    QTest::addColumn<int>("interval");
    QTest::addColumn<QTime>("now");
    QTest::addColumn<int>("startedFor");

    QTest::newRow("10:00:02.500 lands on :04") << 4000 << QTime(10, 0, 2, 500) << 1508;
    QTest::newRow("on a boundary: the next one") << 4000 << QTime(10, 0, 4) << 4008;
    QTest::newRow("just after a boundary") << 4000 << QTime(10, 0, 4, 5) << 4003;
    QTest::newRow(":56 to the next minute") << 4000 << QTime(10, 0, 56) << 4008;
    QTest::newRow("the minute's last millisecond") << 4000 << QTime(10, 0, 59, 999) << 9;
    QTest::newRow("across midnight") << 4000 << QTime(23, 59, 58) << 2008;
    QTest::newRow("7 s: the last stretch ends at the minute") << 7000 << QTime(10, 0, 57) << 3008;
    QTest::newRow("a short interval") << 5 << QTime(10, 0) << 13;
}

// The registration the dispatcher holds is what the timer asked for, whatever the machine's speed.
void TestForms::wallClockTimerAimsAtTheNextBoundary()
{
    QFETCH(int, interval);
    QFETCH(QTime, now);
    QFETCH(int, startedFor);

    FakeClock clock;
    clock.now = now;
    TTimer timer(nullptr, interval, false);
    timer.followWallClock(clock);
    QVERIFY(!timerRegistration(timer));
    timer.setEnabled(true);
    const auto started = timerRegistration(timer);
    QVERIFY(started);
    QCOMPARE(started->interval, startedFor);
    QCOMPARE(started->timerType, Qt::PreciseTimer);
    QCOMPARE(timer.Interval(), interval);
}

void TestForms::wallClockTimerPhaseKeptOrSetAgain()
{
    FakeClock clock;
    clock.now = QTime(10, 0, 2, 500);
    TTimer timer(nullptr, 4000);
    timer.followWallClock(clock);
    QCOMPARE(timerRegistration(timer)->interval, 1508);

    clock.now = QTime(10, 0, 3);
    timer.setEnabled(true); // running: keeps its phase
    QCOMPARE(timerRegistration(timer)->interval, 1508);
    timer.rephase(); // the clock stepped forward
    QCOMPARE(timerRegistration(timer)->interval, 1008);
    clock.now = QTime(9, 59, 58, 100);
    timer.rephase(); // and back
    QCOMPARE(timerRegistration(timer)->interval, 1908);
    timer.setInterval(500); // a new interval takes the phase too
    QCOMPARE(timerRegistration(timer)->interval, 408);
    timer.setEnabled(false);
    timer.rephase(); // a stopped timer stays stopped
    QVERIFY(!timerRegistration(timer));

    TTimer plain(nullptr, 4000);
    QCOMPARE(timerRegistration(plain)->timerType, Qt::CoarseTimer);
}

void TestForms::earlyTickWaitsForItsBoundary_data()
{
    QTest::addColumn<QList<QTime>>("readings"); // what the clock reads at each expiry
    QTest::addColumn<QList<bool>>("ticked");
    QTest::addColumn<QList<int>>("next"); // what each expiry starts the timer for

    const QTime boundary(10, 0, 4);
    QTest::newRow("aimed after its boundary")
        << QList<QTime>{boundary.addMSecs(8)} << QList<bool>{true} << QList<int>{4000};
    QTest::newRow("early by less than the margin")
        << QList<QTime>{boundary.addMSecs(2)} << QList<bool>{true} << QList<int>{4006};
    QTest::newRow("before its boundary: it waits")
        << QList<QTime>{boundary.addMSecs(-5), boundary.addMSecs(8)} << QList<bool>{false, true}
        << QList<int>{13, 4000};
    QTest::newRow("before the minute: not the minute before")
        << QList<QTime>{QTime(10, 0, 59, 990), QTime(10, 1, 0, 8)} << QList<bool>{false, true}
        << QList<int>{18, 4000};
    QTest::newRow("a clock standing still: it waits once")
        << QList<QTime>{boundary.addMSecs(-5), boundary.addMSecs(-5)} << QList<bool>{false, true}
        << QList<int>{13, 13};
    QTest::newRow("late for one boundary, well before the next")
        << QList<QTime>{QTime(10, 0, 7, 900)} << QList<bool>{true} << QList<int>{108};
    QTest::newRow("late enough to be early for the next")
        << QList<QTime>{QTime(10, 0, 7, 960), QTime(10, 0, 8, 8)} << QList<bool>{false, true}
        << QList<int>{48, 4000};
}

// The real event loop delivers the expiries; only what the clock reads at each is set.
void TestForms::earlyTickWaitsForItsBoundary()
{
    QFETCH(QList<QTime>, readings);
    QFETCH(QList<bool>, ticked);
    QFETCH(QList<int>, next);

    FakeClock clock;
    clock.now = readings.constFirst().addMSecs(-10);
    TTimer timer(nullptr, 4000, false);
    timer.followWallClock(clock);
    QList<bool> seenTicked;
    QList<int> seenNext;
    ExpiryWatch watch(timer, [&] {
        if (!seenTicked.isEmpty())
            seenNext << timerRegistration(timer)->interval;
        clock.now = readings.at(std::min(seenTicked.size(), readings.size() - 1));
        seenTicked << false;
    });
    timer.OnTimer = [&] {
        seenTicked.back() = true;
        if (seenTicked.size() >= readings.size()) {
            seenNext << timerRegistration(timer)->interval;
            timer.setEnabled(false);
        }
    };
    timer.setEnabled(true);
    QTRY_VERIFY_WITH_TIMEOUT(!timer.Enabled(), 5000);
    QCOMPARE(seenTicked, ticked);
    QCOMPARE(seenNext, next);
}

void TestForms::handlerErrorGoesToTheReport()
{
    TTimer timer(nullptr, 1);
    QString reported;
    timer.OnTimer = [&] {
        timer.setEnabled(false);
        StrToTime(QStringLiteral("???"));
    };
    timer.OnError = [&](const std::exception& error) {
        reported = QString::fromUtf8(error.what());
    };
    QTRY_COMPARE_WITH_TIMEOUT(reported, QStringLiteral("'???' is not a valid time"), 2000);
}

void TestForms::timerUnderItsOwnNestedLoop_data()
{
    QTest::addColumn<bool>("disabledByItsTick");
    QTest::addColumn<int>("ticksInside");
    QTest::newRow("running: it goes on firing") << false << 3;
    QTest::newRow("disabled by its tick: it fires once") << true << 0;
}

// The first tick waits in a nested loop, as a message box left open does; the real event loop
// alone decides which ticks come inside it.
void TestForms::timerUnderItsOwnNestedLoop()
{
    QFETCH(bool, disabledByItsTick);
    QFETCH(int, ticksInside);

    TTimer timer(nullptr, 5);
    bool waiting = false;
    int inside = 0;
    timer.OnTimer = [&] {
        if (waiting) {
            ++inside;
            return;
        }
        if (disabledByItsTick)
            timer.setEnabled(false);
        waiting = true;
        QElapsedTimer open;
        open.start();
        // Twenty intervals are enough for a stopped timer to show it fires again.
        waitInNestedLoop([&] { return inside >= ticksInside && open.elapsed() >= 100; });
        waiting = false;
        timer.setEnabled(false);
    };
    QTRY_VERIFY_WITH_TIMEOUT(!timer.Enabled(), 10000);
    if (disabledByItsTick)
        QCOMPARE(inside, 0);
    else
        QVERIFY2(inside >= ticksInside, qPrintable(QString::number(inside)));
}

void TestForms::timeText()
{
    QCOMPARE(TimeText(7, 5), QStringLiteral("7:5"));
    QCOMPARE(TimeText(0, 0), QStringLiteral("0:0"));
    QCOMPARE(TimeText(23, 59), QStringLiteral("23:59"));
}

void TestForms::strToTime_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("hour");
    QTest::addColumn<int>("minute");

    QTest::newRow("7:5") << "7:5" << true << 7 << 5;
    QTest::newRow("07:05") << "07:05" << true << 7 << 5;
    QTest::newRow("0:0") << "0:0" << true << 0 << 0;
    QTest::newRow("23:59") << "23:59" << true << 23 << 59;
    QTest::newRow("with seconds") << "7:5:30" << true << 7 << 5;
    QTest::newRow("blanks") << " 7 : 5 " << true << 7 << 5;
    QTest::newRow("unset") << "???" << false << 0 << 0;
    QTest::newRow("minute 60") << "10:60" << false << 0 << 0;
    QTest::newRow("minute 75") << "11:75" << false << 0 << 0;
    QTest::newRow("hour 24") << "24:0" << false << 0 << 0;
    QTest::newRow("no minute") << "7:" << false << 0 << 0;
    QTest::newRow("bare number") << "7" << false << 0 << 0;
    QTest::newRow("negative") << "-1:5" << false << 0 << 0;
    QTest::newRow("empty") << "" << false << 0 << 0;
}

void TestForms::strToTime()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(int, hour);
    QFETCH(int, minute);
    try {
        const QTime time = StrToTime(text);
        QVERIFY(valid);
        QCOMPARE(time.hour(), hour);
        QCOMPARE(time.minute(), minute);
    } catch (const EConvertError& error) {
        QVERIFY(!valid);
        QCOMPARE(QString::fromUtf8(error.what()),
                 QStringLiteral("'%1' is not a valid time").arg(text));
    }
}

void TestForms::reportText_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("ends in a quote") << "'???' is not a valid time"
                                     << "'???' is not a valid time.";
    QTest::newRow("ends in a period") << "Done."
                                      << "Done.";
    QTest::newRow("ends in a bang") << "Stop!"
                                    << "Stop!";
    QTest::newRow("empty") << ""
                           << "";
}

void TestForms::reportText()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(TApplication::reportText(message), shown);
}

void TestForms::oneErrorReportAtATime()
{
    FakePlatform fake;
    TApplication application(fake.dialogs);
    application.setTitle(QStringLiteral("Zumbeta"));
    const EConvertError error("'???' is not a valid time");
    fake.dialogs.whileMessageBoxOpen = [&] { application.ShowException(error); };
    application.ShowException(error);
    QCOMPARE(fake.dialogs.messageBoxes.size(), size_t{1});
    QCOMPARE(fake.dialogs.messageBoxes[0].text, QStringLiteral("'???' is not a valid time."));
    QCOMPARE(fake.dialogs.messageBoxes[0].caption, QStringLiteral("Zumbeta"));
    QCOMPARE(fake.dialogs.messageBoxes[0].type, MB_OK | MB_ICONERROR);
    fake.dialogs.whileMessageBoxOpen = nullptr;
    application.ShowException(error);
    QCOMPARE(fake.dialogs.messageBoxes.size(), size_t{2});
}

void TestForms::frameBorderIsWholeOnEachSide_data()
{
    addScales();
}

// The window shows the left 145 of the frame's designed 230: the border's outermost device rows
// and columns on the top, the left and the bottom, all equally thick, and none on the right.
void TestForms::frameBorderIsWholeOnEachSide()
{
    QFETCH(qreal, scale);
    QWidget window;
    window.resize(145, 127);
    TtfXPForm frame(&window);
    frame.setGeometry(0, 0, 230, 127);
    frame.Color = Qt::white;
    frame.BorderColor = Qt::black;
    const QImage picture = pictureAt(window, scale);
    const int width = picture.width();
    const int height = picture.height();
    const int line = lineWidthAt(scale);
    const QColor border(Qt::black);
    const QRect top(0, 0, width, line);
    const QRect bottom(0, height - line, width, line);
    const QRect left(0, 0, line, height);
    for (const QRect& side : {top, bottom, left})
        QVERIFY2(countOf(picture, side, border) == side.width() * side.height(),
                 qPrintable(describe(picture, side)));
    // Just inside: the bars on the top and the bottom, and the left border's end of them.
    QCOMPARE(countOf(picture, QRect(0, line, width, 1), border), line);
    QCOMPARE(countOf(picture, QRect(0, height - line - 1, width, 1), border), line);
    QCOMPARE(countOf(picture, QRect(line, 0, 1, height), border), 2 * line);
    QCOMPARE(countOf(picture, QRect(width - 1, 0, 1, height), border), 2 * line);
}

void TestForms::focusedLinkFrameHasFourSides_data()
{
    QTest::addColumn<qreal>("scale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QPoint>("position");
    for (const qreal scale : {1.0, 1.25, 1.5, 1.75, 2.0}) {
        QTest::addRow("[+] at %g", scale) << scale << QStringLiteral("[+]") << QPoint(127, 33);
        QTest::addRow("Configurar acción at %g", scale)
            << scale << QStringLiteral("Configurar acción") << QPoint(34, 78);
    }
}

// Where the link falls between device pixels its dotted frame still has a top, a bottom, a left
// and a right, on the link's own edges.
void TestForms::focusedLinkFrameHasFourSides()
{
    QFETCH(qreal, scale);
    QFETCH(QString, text);
    QFETCH(QPoint, position);
    QWidget window;
    // Wide enough for the link in any face: Windows' is wider than the design's.
    window.resize(400, 127);
    auto* link = placed(new TLinkLabel(text, &window), "link", position.x(), position.y(),
                        Sizing::ToContents);
    setLinkStyle(*link);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    link->setFocus();
    QVERIFY(link->hasFocus());
    const QImage picture = pictureAt(window, scale);
    const QRect frame = onDevice(link->geometry(), scale);
    const int line = lineWidthAt(scale);
    const QColor blue(Qt::blue);
    const std::pair<const char*, QRect> sides[] = {
        {"top", QRect(frame.left(), frame.top(), frame.width(), line)},
        {"bottom", QRect(frame.left(), frame.bottom() - line + 1, frame.width(), line)},
        {"left", QRect(frame.left(), frame.top(), line, frame.height())},
        {"right", QRect(frame.right() - line + 1, frame.top(), line, frame.height())}};
    for (const auto& [name, side] : sides) {
        // A dotted line, whole along the side: a dot at least every few of its widths.
        const int area = side.width() * side.height();
        QVERIFY2(
            countOf(picture, side, blue) * 4 >= area,
            qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(name), describe(picture, side))));
    }
    QCOMPARE(countOf(picture, frame.adjusted(-1, -1, 1, 1), blue), countOf(picture, frame, blue));
}

void TestForms::menuBarMeetsTheBorder_data()
{
    addScales();
}

// The side bar is filled right up to the border, which is as thick as the scale: no light seam
// between them on the left or at the top.
void TestForms::menuBarMeetsTheBorder()
{
    QFETCH(qreal, scale);
    TtfXPPopUpMenu menu;
    menu.Sidebar = {
        QStringLiteral("Zumbeta"), QFont(), Qt::white, QColor(0x3E, 0x9E, 0xFF), Qt::blue, 20, -4};
    menu.BackgroundColor = QColor(0xF9, 0xF9, 0xF7);
    menu.BorderColor = QColor(0x73, 0x71, 0x9C);
    menu.ItemStartColor = menu.ItemEndColor = QColor(0xCE, 0xD3, 0xE7);
    menu.applySkin();
    for (const char* caption : {"Minimizar", "Configurar alarma", "Configurar acción", "Acerca de",
                                "Salir", "Ocultar", "Mostrar"})
        menu.addAction(QString::fromLatin1(caption));
    menu.popup(QPoint(0, 0));
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    const QImage picture = pictureAt(menu, scale);
    menu.close();
    const int line = lineWidthAt(scale);
    const int barEnd = qRound(21 * scale);
    const QColor border = menu.BorderColor;
    const QRect leftBorder(0, 0, line, picture.height());
    const QRect topBorder(0, 0, barEnd, line);
    for (const QRect& side : {leftBorder, topBorder})
        QVERIFY2(countOf(picture, side, border) == side.width() * side.height(),
                 qPrintable(describe(picture, side)));
    // The caption reads upwards from the bottom, so the bar's top and its left edge show only
    // its shading, from the light blue at the bottom to blue at the top.
    auto barLike = [&picture](const QRect& area) {
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor colour = picture.pixelColor(x, y);
                if (colour.blue() != 255 || colour.red() > 0x3E || colour.green() > 0x9E)
                    return false;
            }
        return true;
    };
    const QRect insideLeft(line, line, 1, picture.height() - 2 * line);
    const QRect insideTop(line, line, barEnd - line, 1);
    QVERIFY2(barLike(insideLeft), qPrintable(describe(picture, insideLeft)));
    QVERIFY2(barLike(insideTop), qPrintable(describe(picture, insideTop)));
}

void TestForms::armBoxOutlineIsWhole_data()
{
    addScales();
}

// The box of the design's 12 × 12, where the design puts it, shows its outline whole: equally
// thick on each side, the box's inside within it.
void TestForms::armBoxOutlineIsWhole()
{
    QFETCH(qreal, scale);
    QWidget window;
    window.resize(145, 127);
    auto* box = placed(new TCheckBox(&window), "CheckBox1", 104, 103);
    QCOMPARE(box->size(), QSize(12, 12));
    const QImage picture = pictureAt(window, scale);
    const QRect outline = onDevice(box->geometry(), scale);
    const int line = lineWidthAt(scale);
    const QColor ink = box->palette().color(QPalette::Text);
    const QColor inside = box->palette().color(QPalette::Base);
    const QRect sides[] = {
        QRect(outline.left(), outline.top(), outline.width(), line),
        QRect(outline.left(), outline.bottom() - line + 1, outline.width(), line),
        QRect(outline.left(), outline.top(), line, outline.height()),
        QRect(outline.right() - line + 1, outline.top(), line, outline.height())};
    for (const QRect& side : sides)
        QVERIFY2(countOf(picture, side, ink) == side.width() * side.height(),
                 qPrintable(describe(picture, side)));
    const QRect within = outline.adjusted(line, line, -line, -line);
    QCOMPARE(countOf(picture, within, inside), within.width() * within.height());
    // Nothing of it outside its place.
    QCOMPARE(countOf(picture, outline.adjusted(-1, -1, 1, 1), ink), countOf(picture, outline, ink));
}

// Drawn by itself, it still toggles with a click anywhere on it and with Space, and is a check
// box to assistive technology.
void TestForms::armBoxStaysACheckBox()
{
    QWidget window;
    auto* box = placed(new TCheckBox(&window), "CheckBox1", 104, 103);
    box->setAccessibleName(QStringLiteral("Chequear para activar"));
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    for (const QPoint corner : {QPoint(0, 0), QPoint(11, 11)}) {
        const bool before = box->isChecked();
        QTest::mouseClick(box, Qt::LeftButton, {}, corner);
        QCOMPARE(box->isChecked(), !before);
    }
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Space);
    QVERIFY(box->isChecked());
    const QImage checked = box->grab().toImage();
    box->setChecked(false);
    QVERIFY(box->grab().toImage() != checked);
    QAccessibleInterface* control = QAccessible::queryAccessibleInterface(box);
    QCOMPARE(control->role(), QAccessible::CheckBox);
    QCOMPARE(control->text(QAccessible::Name), QStringLiteral("Chequear para activar"));
}

QTEST_MAIN(TestForms)
#include "test_forms.moc"
