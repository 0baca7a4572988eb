/*
 * Computes a colour pattern as an image and shows it for a moment in a window covering one screen.
 * playScreenEffect blocks in a local event loop that two timers can end: a short one started by
 * the overlay's first paint, and a longer one that covers the case where no paint comes. The image
 * is built in the overlay's constructor, before the window shows, so painting only copies it.
 */
#include "forms/ScreenEffect.h"

#include "forms/Forms.h"

#include <QEventLoop>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace {

// Long enough to see the pattern, short enough not to leave the desktop covered.
constexpr int ShownAfterPaintMs = 300;
// A window manager may never expose the window; the effect must not hold the program.
constexpr int LongestWaitMs = 3000;

class ScreenEffectOverlay final : public QWidget {
public:
    ScreenEffectOverlay(QScreen* screen, QEventLoop& loop)
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
          m_loop(loop)
    {
        setObjectName(QStringLiteral("ScreenEffectOverlay"));
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
        setScreen(screen);
        setGeometry(screen->geometry());
        const qreal ratio = screen->devicePixelRatio();
        // The image is sized in device pixels and then tagged with the ratio: 1920 by 1080 at
        // ratio 1.5 makes 2880 by 1620, drawn at the logical size with one pattern pixel to each
        // device pixel.
        m_image = screenEffectImage(screen->geometry().size() * ratio);
        m_image.setDevicePixelRatio(ratio);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).drawImage(0, 0, m_image);
        // Only the first paint starts the countdown; repaints add no further timers.
        if (!m_painted) {
            m_painted = true;
            QTimer::singleShot(ShownAfterPaintMs, &m_loop, &QEventLoop::quit);
        }
    }

private:
    QEventLoop& m_loop;
    QImage m_image;
    bool m_painted = false;
};

} // namespace

QRgb screenEffectColor(quint32 x, quint32 y)
{
    // At (300, 2) the product is 180000, or 0x0002BF20, which gives red 0x20, green 0xBF and blue
    // 0x02.
    return rgbFromColorRef(x * x * y);
}

QImage screenEffectImage(QSize pixels)
{
    QImage image(pixels, QImage::Format_RGB32);
    // An empty size or a failed allocation gives a null image, which has no lines to write to.
    if (image.isNull())
        return image;
    const auto width = static_cast<quint32>(image.width());
    const auto height = static_cast<quint32>(image.height());
    for (quint32 y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(static_cast<int>(y)));
        for (quint32 x = 0; x < width; ++x)
            line[x] = screenEffectColor(x, y);
    }
    return image;
}

void playScreenEffect(QScreen* screen)
{
    if (!screen)
        return;
    // Declared before the overlay, which keeps a reference to it, so the overlay is destroyed
    // first.
    QEventLoop loop;
    ScreenEffectOverlay overlay(screen, loop);
    QTimer::singleShot(LongestWaitMs, &loop, &QEventLoop::quit);
    overlay.showFullScreen();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}
