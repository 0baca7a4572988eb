/*
 * Paints the form from back to front: background, the two bars, then the border, which so stays
 * visible over the bars' edges. Painting and mouse handling both ask titleBarRect, so the area
 * that drags the window is the one drawn as the title bar.
 */
#include "forms/SkinForm.h"

#include "forms/PixelGrid.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

namespace {

// The bars' shading, light at the top to deep blue at the bottom.
const QColor BarLight(0x3D, 0x95, 0xFF);
const QColor BarDeep(0x00, 0x3C, 0xC8);

} // namespace

TtfXPForm::TtfXPForm(QWidget* window)
    : QWidget(window), Color(palette().color(QPalette::ToolTipBase)),
      BorderColor(palette().color(QPalette::Shadow))
{
    setObjectName(QStringLiteral("tfXPForm1"));
    // Qt no longer erases the background before paintEvent, which must therefore cover every pixel
    // itself; its first fill does.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QRect TtfXPForm::titleBarRect() const
{
    return {0, 0, width(), TitleBar.height};
}

QRect TtfXPForm::bottomBarRect() const
{
    return {0, height() - BottomBar.height, width(), BottomBar.height};
}

void TtfXPForm::paintBar(QPainter& painter, const QRect& area, const Bar& bar) const
{
    QLinearGradient shade(area.topLeft(), area.bottomLeft());
    shade.setColorAt(0.0, BarLight);
    shade.setColorAt(1.0, BarDeep);
    painter.fillRect(area, shade);
    painter.setFont(bar.font);
    painter.setPen(bar.textColor);
    const QFontMetrics metrics(bar.font);
    // drawText takes the baseline, while captionOffset places the text's top: offset 6 with ascent
    // 12 puts the baseline 18 below the bar's top.
    const QPoint baseline = area.topLeft() + bar.captionOffset + QPoint(0, metrics.ascent());
    painter.drawText(baseline, bar.caption);
}

void TtfXPForm::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Color);
    paintBar(painter, titleBarRect(), TitleBar);
    paintBar(painter, bottomBarRect(), BottomBar);
    // The window shows only the designed width's left part: no border shows on the right.
    PixelGrid::fillFrame(painter, rect(), BorderColor);
}

void TtfXPForm::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && titleBarRect().contains(event->position().toPoint())) {
        // The handle is null until the native window exists. The window system carries out the
        // move, so no mouse-move handling is needed here.
        if (QWindow* handle = window()->windowHandle())
            handle->startSystemMove();
        return;
    }
    QWidget::mousePressEvent(event);
}
