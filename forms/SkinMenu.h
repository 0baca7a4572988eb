#pragma once

#include <QColor>
#include <QFont>
#include <QMenu>
#include <QString>

// The skinned popup menu: a vertical side title on a shaded bar at its left edge, shaded
// highlighted items and a coloured border.
class TtfXPPopUpMenu : public QMenu {
    Q_OBJECT
public:
    explicit TtfXPPopUpMenu(QWidget* parent = nullptr);

    struct SideBar {
        QString caption;
        QFont font;
        QColor textColor = Qt::white;
        QColor startColor;
        QColor endColor = Qt::blue;
        int width = 20;
        int pictureOffset = 0;
    };

    SideBar Sidebar;
    QColor ItemStartColor;
    QColor ItemEndColor;
    QColor BackgroundColor;
    QColor SelectedTextColor;
    QColor TextColor = Qt::black;
    QColor BorderColor;

    // Applies the colours and the bar's width when the menu next shows (at once when it
    // shows): an idle program never builds the style sheet's style.
    void applySkin();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyPendingSkin();

    bool m_skinPending = false;
};
