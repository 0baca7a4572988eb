#include "forms/SkinMenu.h"

#include "forms/PixelGrid.h"
#include "forms/PopupMenus.h"

#include <QLinearGradient>
#include <QPainter>

namespace {

QString css(const QColor& color)
{
    return color.name(QColor::HexRgb);
}

} // namespace

TtfXPPopUpMenu::TtfXPPopUpMenu(QWidget* parent)
    : QMenu(parent), SelectedTextColor(palette().color(QPalette::Active, QPalette::WindowText))
{
    connect(this, &QMenu::aboutToShow, this, &TtfXPPopUpMenu::applyPendingSkin);
    keepPopupOfItsWindow(*this);
}

void TtfXPPopUpMenu::applySkin()
{
    // Several calls before the menu shows cost a single style sheet.
    m_skinPending = true;
    if (isVisible())
        applyPendingSkin();
}

// Before the menu measures its items for showing, so it is sized with the skin.
void TtfXPPopUpMenu::applyPendingSkin()
{
    if (!m_skinPending)
        return;
    m_skinPending = false;
    // The multi-argument arg replaces all markers in one pass, so %2 receives the border colour in
    // each of its places. The default bar width of 20 gives a left padding of 22 pixels, which
    // keeps items clear of the bar.
    setStyleSheet(
        QStringLiteral(
            "QMenu { background: %1; border: 1px solid %2; padding: 2px 2px 2px %3px; }"
            "QMenu::item { color: %4; padding: 4px 18px 4px 8px; background: transparent; }"
            "QMenu::item:selected { color: %5; background: qlineargradient(x1:0, y1:0, "
            "x2:1, y2:0, stop:0 %6, stop:1 %7); border: 1px solid %2; }"
            "QMenu::separator { height: 1px; background: %2; margin: 3px 4px; }")
            .arg(css(BackgroundColor), css(BorderColor), QString::number(Sidebar.width + 2),
                 css(TextColor), css(SelectedTextColor), css(ItemStartColor), css(ItemEndColor)));
}

void TtfXPPopUpMenu::paintEvent(QPaintEvent* event)
{
    QMenu::paintEvent(event);
    QPainter painter(this);
    // The border is drawn again on the device's pixels and the bar filled right up to it: the
    // style sheet's border covers part of a device pixel at fractional scales.
    PixelGrid::fillFrame(painter, rect(), BorderColor);
    const QRect bar(1, 1, Sidebar.width, height() - 2);
    QLinearGradient shade(bar.bottomLeft(), bar.topLeft());
    shade.setColorAt(0.0, Sidebar.startColor);
    shade.setColorAt(1.0, Sidebar.endColor);
    PixelGrid::fillDevice(
        painter,
        PixelGrid::insideFrame(painter, rect()) &
            PixelGrid::deviceRect(painter, QRectF(0, 0, bar.right() + 1, height())),
        shade);

    // The title reads upwards from the bottom of the bar.
    painter.setFont(Sidebar.font);
    painter.setPen(Sidebar.textColor);
    painter.translate(bar.left(), bar.bottom() + Sidebar.pictureOffset);
    painter.rotate(-90);
    const QFontMetrics metrics(Sidebar.font);
    const int baseline = (bar.width() + metrics.ascent() - metrics.descent()) / 2;
    painter.drawText(QPoint(8, baseline), Sidebar.caption);
}
