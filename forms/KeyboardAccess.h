#pragma once

#include <QWidget>
#include <functional>

// How a person who cannot use the mouse reaches a window's controls: with Tab, with Enter or
// Space, with the context-menu keys, and through a screen reader.

// A label that acts as a link: a tab stop that Enter and Space follow as a click does, that
// shows when it has the focus, and that assistive technology sees as a link. It paints its one
// line of plain text itself: a focusable QLabel keeps a text document of its own, whose layout
// code and faces an idle window otherwise never maps.
class TLinkLabel : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)
public:
    explicit TLinkLabel(const QString& text, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    std::function<void()> OnClick;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};

// The Menu key and Shift+F10 open the window's context menu at the focused control, as a right
// click on it does.
void addContextMenuKeys(QWidget& window);
