#pragma once

#include <QAccessibleWidget>
#include <QLabel>
#include <functional>

// A label that answers clicks and double clicks, as the form framework's labels do.
class TLabel : public QLabel {
    Q_OBJECT
public:
    explicit TLabel(const QString& text, QWidget* parent = nullptr);

    std::function<void()> OnClick;
    std::function<void()> OnDblClick;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

// A clickable label is a control to assistive technology too: it offers the press action, so a
// screen reader (or a session without input injection) can follow the link.
class TLabelAccessible : public QAccessibleWidget {
public:
    explicit TLabelAccessible(TLabel* label, QAccessible::Role role = QAccessible::StaticText);

    QString text(QAccessible::Text kind) const override;
    QStringList actionNames() const override;
    void doAction(const QString& name) override;

private:
    TLabel* label() const;
};
