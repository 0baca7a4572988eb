#include "resources/Icons.h"

#include <QPixmap>

// The pictures are compiled in and decoded from memory: read from files, Qt would load every
// image-format plugin to probe them, and keep those libraries mapped for the program's life.
#include "resources/blink-16.xpm"
#include "resources/blink-32.xpm"
#include "resources/blink-64.xpm"
#include "resources/zumbeta-16.xpm"
#include "resources/zumbeta-32.xpm"
#include "resources/zumbeta-64.xpm"

namespace {

// 64 pixels for screens scaled 2×, drawn from the scalable picture.
QIcon iconFrom(std::initializer_list<const char* const*> pictures)
{
    QIcon icon;
    for (const char* const* picture : pictures)
        icon.addPixmap(QPixmap(picture));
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
