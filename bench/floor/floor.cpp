// The bare Qt reference the benchmarks measure Zumbeta against: what any Qt Widgets program with
// a small window, two labels, a notification-area icon and a 4-second clock tick costs. Ctrl+O
// hides the window, as Zumbeta's does, for the figures of a clock hidden in the tray.
#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QShortcut>
#include <QSystemTrayIcon>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);

    QWidget window;
    window.setWindowTitle(QStringLiteral("Floor"));
    window.resize(145, 127);
    auto* caption = new QLabel(QStringLiteral("Son las:"), &window);
    auto* time = new QLabel(&window);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(caption);
    layout->addWidget(time);

    QPixmap iconImage(16, 16);
    iconImage.fill(Qt::darkBlue);
    QSystemTrayIcon tray{QIcon(iconImage)};
    tray.setToolTip(window.windowTitle());
    tray.show();

    const auto tick = [time] {
        time->setText(QTime::currentTime().toString(QStringLiteral("H:mm")));
    };
    QTimer clock;
    clock.setInterval(4000);
    QObject::connect(&clock, &QTimer::timeout, &window, tick);
    tick();
    clock.start();

    QShortcut hide(QKeySequence(Qt::CTRL | Qt::Key_O), &window);
    QObject::connect(&hide, &QShortcut::activated, &window, &QWidget::hide);

    window.show();
    return QApplication::exec();
}
