#pragma once

#include <QLabel>
#include <functional>

// A label that answers clicks, as the form framework's labels do; optionally drawn as a link
// (blue, underlined, hand cursor).
class TLabel : public QLabel {
    Q_OBJECT
public:
    explicit TLabel(const QString& text, QWidget* parent = nullptr);

    void setLinkStyle();

    std::function<void()> OnClick;
    std::function<void()> OnDblClick;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};
