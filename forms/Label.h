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

// A label's caption with the letter of its window's accelerator underlined, as "&Alarma a las:"
// shows it; the key belongs to an action of the window, so the label takes no shortcut. It is
// plain text to Qt and to assistive technology, which read the caption without the '&'.
class TAcceleratorLabel : public QLabel {
    Q_OBJECT
public:
    explicit TAcceleratorLabel(const QString& caption, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_caption;
};

// A clickable text control is a control to assistive technology too: it offers the press
// action, so a screen reader (or a session without input injection) can follow it. Its name is
// the control's text.
class TLabelAccessible : public QAccessibleWidget {
public:
    TLabelAccessible(QWidget* control, const std::function<void()>& onClick,
                     QAccessible::Role role = QAccessible::StaticText);

    QString text(QAccessible::Text kind) const override;
    QStringList actionNames() const override;
    void doAction(const QString& name) override;

private:
    const std::function<void()>& m_onClick;
};

// A left button released over the control is its click: runs the handler, when there is one,
// and says whether it ran.
bool answerClick(const QWidget& control, const QMouseEvent& release,
                 const std::function<void()>& onClick);

// Draws one line of a control's text in its font and palette, as a plain label does.
void drawLabelText(QWidget& control, const QString& text, Qt::Alignment alignment, int flags = 0);
