// The About dialog's hidden effect at 1920 × 1080: the pattern computed and painted onto a
// screen-sized surface, as the overlay does. Prints the median and fastest of several runs.
#include "forms/ScreenEffect.h"

#include <QElapsedTimer>
#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <vector>

int main()
{
    constexpr int Runs = 25;
    const QSize screen(1920, 1080);
    QImage surface(screen, QImage::Format_RGB32);
    std::vector<double> milliseconds;
    quint64 checksum = 0;
    for (int run = 0; run < Runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        const QImage pattern = screenEffectImage(screen);
        QPainter(&surface).drawImage(0, 0, pattern);
        milliseconds.push_back(timer.nsecsElapsed() / 1e6);
        checksum += surface.pixel(run, run);
    }
    std::sort(milliseconds.begin(), milliseconds.end());
    std::printf("about_effect_paint 1920x1080: median %.2f ms, fastest %.2f ms over %d runs "
                "(checksum %llx)\n",
                milliseconds[Runs / 2], milliseconds.front(), Runs,
                static_cast<unsigned long long>(checksum));
    return 0;
}
