#pragma once

#include <QFlags>
#include <QRect>

class QBrush;
class QPainter;

// Lines one logical pixel thick, drawn on the device's pixel grid: on a scaled screen each is a
// whole number of device pixels, the same on every side, never spread over two half-covered
// rows. Pens are not used for them: a stroke falls between device pixels at fractional scales.
namespace PixelGrid {

enum Edge { Left = 0x1, Top = 0x2, Right = 0x4, Bottom = 0x8, AllEdges = 0xF };
Q_DECLARE_FLAGS(Edges, Edge)

enum class Stroke { Solid, Dotted };

// The device pixels a one-logical-pixel line takes: the scale rounded, at least one.
int lineWidth(const QPainter& painter);

// The whole device pixels a logical rectangle covers, its edges rounded to the nearest.
QRect deviceRect(const QPainter& painter, const QRectF& logical);

// Fills those device pixels exactly, whatever the painter's scale.
void fillDevice(QPainter& painter, const QRect& device, const QBrush& brush);

// A frame one logical pixel thick just inside `logical`, on the given edges.
void fillFrame(QPainter& painter, const QRectF& logical, const QBrush& brush,
               Edges edges = AllEdges, Stroke stroke = Stroke::Solid);

// The same frame just inside whole device pixels, as deviceRect or insideFrame give them.
void fillDeviceFrame(QPainter& painter, const QRect& device, const QBrush& brush,
                     Edges edges = AllEdges, Stroke stroke = Stroke::Solid);

// The device pixels of `logical` inside that frame: what fills up to it without a seam.
QRect insideFrame(const QPainter& painter, const QRectF& logical, Edges edges = AllEdges);

} // namespace PixelGrid

Q_DECLARE_OPERATORS_FOR_FLAGS(PixelGrid::Edges)
