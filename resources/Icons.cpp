#include "resources/Icons.h"

#include <QImage>
#include <QPixmap>
#include <algorithm>
#include <vector>

// The pictures are compiled in and decoded from memory: read from files, Qt would load every
// image-format plugin to probe them, and keep those libraries mapped for the program's life.
#include "resources/blink-16.xpm"
#include "resources/blink-32.xpm"
#include "resources/blink-64.xpm"
#include "resources/zumbeta-16.xpm"
#include "resources/zumbeta-32.xpm"
#include "resources/zumbeta-64.xpm"

namespace {

// Reads the pictures compiled in above: a "width height colours characters-per-pixel" line, a
// line per colour ("<key> c #RRGGBB" or "<key> c None"), then a line per row. Qt's own reader
// takes any XPM, through the scanf family and its table of colour names: pages of the C library
// and of Qt that an idle clock otherwise never maps.
QImage xpmImage(const char* const* xpm)
{
    const QList<QByteArray> header = QByteArray(xpm[0]).simplified().split(' ');
    const int width = header.value(0).toInt();
    const int height = header.value(1).toInt();
    const int colours = header.value(2).toInt();
    const int keyLength = header.value(3).toInt();
    std::vector<std::pair<QByteArray, QRgb>> palette;
    for (int line = 1; line <= colours; ++line) {
        const QByteArray entry(xpm[line]);
        const QByteArray value = entry.mid(entry.lastIndexOf(' ') + 1);
        const QRgb colour =
            value.startsWith('#') ? 0xFF000000u | value.mid(1).toUInt(nullptr, 16) : 0u; // None
        palette.emplace_back(entry.left(keyLength), colour);
    }
    // Every colour is opaque or None, so the pixels are already premultiplied: the pixmap takes
    // them as they are, without a conversion pass.
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        const QByteArrayView row(xpm[1 + colours + y]);
        auto* pixels = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const QByteArrayView key = row.sliced(qsizetype(x) * keyLength, keyLength);
            const auto found =
                std::find_if(palette.begin(), palette.end(),
                             [key](const auto& entry) { return entry.first == key; });
            pixels[x] = found == palette.end() ? 0u : found->second;
        }
    }
    return image;
}

// 64 pixels for screens scaled 2×, drawn from the scalable picture.
QIcon iconFrom(std::initializer_list<const char* const*> pictures)
{
    QIcon icon;
    for (const char* const* picture : pictures)
        icon.addPixmap(QPixmap::fromImage(xpmImage(picture)));
    return icon;
}

} // namespace

QIcon ZumbetaIcon()
{
    return iconFrom({zumbeta_64_xpm, zumbeta_32_xpm, zumbeta_16_xpm});
}

QIcon BlinkIcon()
{
    return iconFrom({blink_64_xpm, blink_32_xpm, blink_16_xpm});
}
