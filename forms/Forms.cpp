/*
 * Holds the look and behaviour the program's windows share: a top-level base class known to
 * assistive technology, plus small helpers for opacity, font, link style, button icons and colour
 * conversion. The helpers keep no state and act on the widgets passed to them.
 */
#include "forms/Forms.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QStyle>

namespace {

QAccessibleInterface* formAccessible(const QString& className, QObject* object)
{
    // Qt asks for each class name up the inheritance chain, so a subclass without an interface of
    // its own is matched here through its base.
    if (className == QLatin1String("TForm"))
        return new QAccessibleWidget(static_cast<TForm*>(object), QAccessible::Window);
    return nullptr;
}

} // namespace

TForm::TForm(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags | Qt::Window)
{
    // A function-local static runs its initializer once, so the factory is installed with the
    // first form and not again for later ones.
    static const bool installed = (QAccessible::installFactory(formAccessible), true);
    Q_UNUSED(installed);
}

void setAlphaBlendValue(QWidget& form, int value)
{
    form.setWindowOpacity(value / 255.0);
}

QFont FormFont()
{
    QFont font;
    font.setFamilies(
        {QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans"), QStringLiteral("Arimo")});
    font.setPixelSize(11);
    return font;
}

void setLinkStyle(QWidget& control)
{
    QFont underlined = control.font();
    underlined.setUnderline(true);
    control.setFont(underlined);
    QPalette blue = control.palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    control.setPalette(blue);
    control.setCursor(Qt::PointingHandCursor);
}

void setOkCancelGlyphs(QAbstractButton& ok, QAbstractButton& cancel)
{
    if (!ok.icon().isNull())
        return;
    ok.setIcon(ok.style()->standardIcon(QStyle::SP_DialogOkButton));
    cancel.setIcon(cancel.style()->standardIcon(QStyle::SP_DialogCancelButton));
}

QRgb rgbFromColorRef(quint32 colorRef)
{
    // For example, 0x00FF8000 gives red 0x00, green 0x80 and blue 0xFF.
    return qRgb(colorRef & 0xFF, (colorRef >> 8) & 0xFF, (colorRef >> 16) & 0xFF);
}
