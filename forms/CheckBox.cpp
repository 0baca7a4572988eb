/*
 * Draws the box, focus ring and mark itself, and leaves state and keyboard to QCheckBox; size,
 * click area and drawing all follow the widget's own rectangle instead of the style's indicator.
 */
#include "forms/CheckBox.h"

#include "forms/PixelGrid.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int DesignedSide = 12;

} // namespace

TCheckBox::TCheckBox(QWidget* parent) : QCheckBox(parent)
{
    // Gives the box its size even where no layout does.
    resize(sizeHint());
}

QSize TCheckBox::sizeHint() const
{
    return {DesignedSide, DesignedSide};
}

QSize TCheckBox::minimumSizeHint() const
{
    return sizeHint();
}

// The whole box takes the click: there is no caption beside it.
bool TCheckBox::hitButton(const QPoint& position) const
{
    // The base class would ask the style, whose click area need not match this box.
    return rect().contains(position);
}

void TCheckBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPalette& colours = palette();
    const QRectF box = rect();
    const bool sunken = isDown();
    const QRect inside = PixelGrid::insideFrame(painter, box);
    PixelGrid::fillDevice(
        painter, inside, colours.color(sunken || !isEnabled() ? QPalette::Button : QPalette::Base));
    PixelGrid::fillFrame(painter, box, colours.color(isEnabled() ? QPalette::Text : QPalette::Mid));
    // The focus shows as a ring inside the outline, which keeps its colour on any background.
    if (hasFocus())
        PixelGrid::fillDeviceFrame(painter, inside, colours.color(QPalette::Highlight));

    const QColor mark = colours.color(isEnabled() ? QPalette::Text : QPalette::Mid);
    if (checkState() == Qt::PartiallyChecked) {
        // Three pixels in on each side: a 12-pixel box gets a 6-pixel square.
        PixelGrid::fillDevice(painter, PixelGrid::deviceRect(painter, box.adjusted(3, 3, -3, -3)),
                              mark);
    } else if (checkState() == Qt::Checked) {
        // Fractions of the box, so the tick scales with it: at 12 × 12 it runs from (3, 6) through
        // (5.04, 8.4) to (9.12, 3.36).
        QPainterPath tick;
        tick.moveTo(box.width() * 0.25, box.height() * 0.5);
        tick.lineTo(box.width() * 0.42, box.height() * 0.7);
        tick.lineTo(box.width() * 0.76, box.height() * 0.28);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(mark, 1.6, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        painter.drawPath(tick);
    }
}
