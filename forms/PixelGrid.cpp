/*
 * Turns logical rectangles into whole device pixels and fills them there. A frame passes through
 * deviceRect once, is cut into one strip per chosen edge, and each strip or dot ends in
 * fillDevice, which maps it back through the inverse transform because QPainter takes logical
 * coordinates. insideFrame shares the frame's rounding and line width, so a fill of its result
 * meets the frame's inner edge.
 */
#include "forms/PixelGrid.h"

#include <QBrush>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace PixelGrid {

int lineWidth(const QPainter& painter)
{
    const QTransform toDevice = painter.deviceTransform();
    // At scale 1.5 this gives 2 pixels, at 1.25 it gives 1. A quarter turn leaves both factors 0,
    // so the result is then 1 whatever the scale.
    const qreal scale = std::max(std::abs(toDevice.m11()), std::abs(toDevice.m22()));
    return std::max(1, qRound(scale));
}

QRect deviceRect(const QPainter& painter, const QRectF& logical)
{
    const QRectF mapped = painter.deviceTransform().mapRect(logical);
    // Edges are rounded, not the size, so rectangles that share a logical edge share a device
    // edge: at scale 1.25, x from 1 to 3 maps to 1.25 and 3.75, giving left 1 and width 3.
    const int left = qRound(mapped.left());
    const int top = qRound(mapped.top());
    return {left, top, qRound(mapped.right()) - left, qRound(mapped.bottom()) - top};
}

void fillDevice(QPainter& painter, const QRect& device, const QBrush& brush)
{
    if (device.isEmpty())
        return;
    // Unsmoothed, the raster engine rounds a filled rectangle's edges to whole device pixels,
    // so the rectangle mapped back lands on exactly these.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(painter.deviceTransform().inverted().mapRect(QRectF(device)), brush);
    painter.restore();
}

namespace {

// Dots as long as the line is thick, with gaps as long, from the strip's start.
void fillDotted(QPainter& painter, const QRect& strip, const QBrush& brush, int width)
{
    const bool across = strip.width() >= strip.height();
    const int length = across ? strip.width() : strip.height();
    for (int at = 0; at < length; at += 2 * width) {
        // The last dot is cut at the strip's end: with length 5 and width 2, dots start at 0 and
        // 4, the second 1 pixel long.
        const int dot = std::min(width, length - at);
        fillDevice(painter,
                   across ? QRect(strip.left() + at, strip.top(), dot, strip.height())
                          : QRect(strip.left(), strip.top() + at, strip.width(), dot),
                   brush);
    }
}

} // namespace

void fillFrame(QPainter& painter, const QRectF& logical, const QBrush& brush, Edges edges,
               Stroke stroke)
{
    fillDeviceFrame(painter, deviceRect(painter, logical), brush, edges, stroke);
}

void fillDeviceFrame(QPainter& painter, const QRect& outer, const QBrush& brush, Edges edges,
                     Stroke stroke)
{
    // Capped so that no strip reaches outside a rectangle thinner than a line; an empty one draws
    // nothing.
    const int width = std::min({lineWidth(painter), outer.width(), outer.height()});
    if (width <= 0)
        return;
    QRect strips[4];
    int count = 0;
    if (edges & Top)
        strips[count++] = QRect(outer.left(), outer.top(), outer.width(), width);
    // QRect::bottom() is the last row inside, hence the + 1: rows 0 to 9 with width 2 start the
    // strip at 8.
    if (edges & Bottom)
        strips[count++] = QRect(outer.left(), outer.bottom() - width + 1, outer.width(), width);
    if (edges & Left)
        strips[count++] = QRect(outer.left(), outer.top(), width, outer.height());
    if (edges & Right)
        strips[count++] = QRect(outer.right() - width + 1, outer.top(), width, outer.height());
    for (int index = 0; index < count; ++index) {
        if (stroke == Stroke::Dotted)
            fillDotted(painter, strips[index], brush, width);
        else
            fillDevice(painter, strips[index], brush);
    }
}

QRect insideFrame(const QPainter& painter, const QRectF& logical, Edges edges)
{
    const int width = lineWidth(painter);
    return deviceRect(painter, logical)
        .adjusted(edges & Left ? width : 0, edges & Top ? width : 0, edges & Right ? -width : 0,
                  edges & Bottom ? -width : 0);
}

} // namespace PixelGrid
