#pragma once

#include "forms/Label.h"

class QWidget;

// How a person who cannot use the mouse reaches a window's controls: with Tab, with Enter or
// Space, with the context-menu keys, and through a screen reader.

// A label that acts as a link: a tab stop that Enter and Space follow as a click does, that
// shows when it has the focus, and that assistive technology sees as a link.
class TLinkLabel : public TLabel {
    Q_OBJECT
public:
    explicit TLinkLabel(const QString& text, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

// The Menu key and Shift+F10 open the window's context menu at the focused control, as a right
// click on it does.
void addContextMenuKeys(QWidget& window);
