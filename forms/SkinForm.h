#pragma once

#include <QColor>
#include <QFont>
#include <QPoint>
#include <QString>
#include <QWidget>

// The skinned frame that fills a borderless window: a title bar with its caption, by which the
// window is dragged, a bottom bar with its own caption, and a border.
class TtfXPForm : public QWidget {
    Q_OBJECT
public:
    explicit TtfXPForm(QWidget* window);

    struct Bar {
        QString caption;
        QFont font;
        QColor textColor = Qt::white;
        QPoint captionOffset;
        int height = 32;
    };

    Bar TitleBar;
    Bar BottomBar;
    QColor Color;
    QColor BorderColor;

    QRect titleBarRect() const;
    QRect bottomBarRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void paintBar(class QPainter& painter, const QRect& area, const Bar& bar) const;
};
