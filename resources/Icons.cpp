#include "resources/Icons.h"

#include <QString>

// The resources live in a static library, so they are registered on first use rather than by a
// static initialiser the linker could drop.
static void registerIcons()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(icons);
        return true;
    }();
    Q_UNUSED(registered);
}

static QIcon iconNamed(const QString& name)
{
    registerIcons();
    QIcon icon;
    // 64 pixels for screens scaled 2×, drawn from the scalable picture.
    for (const int size : {64, 32, 16})
        icon.addFile(QStringLiteral(":/icons/%1-%2.xpm").arg(name).arg(size), QSize(size, size));
    return icon;
}

QIcon ZumbetaIcon()
{
    return iconNamed(QStringLiteral("zumbeta"));
}

QIcon BlinkIcon()
{
    return iconNamed(QStringLiteral("blink"));
}
