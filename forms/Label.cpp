#include "forms/Label.h"

#include <QAccessibleWidget>
#include <QMouseEvent>

namespace {

// A clickable label is a control to assistive technology too: it offers the press action, so a
// screen reader (or a session without input injection) can follow the link.
class TLabelAccessible final : public QAccessibleWidget {
public:
    explicit TLabelAccessible(TLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text kind) const override
    {
        const QString own = QAccessibleWidget::text(kind);
        if (kind == QAccessible::Name && own.isEmpty())
            return label()->text();
        return own;
    }
    QStringList actionNames() const override
    {
        return label()->OnClick ? QStringList{pressAction()} : QStringList{};
    }
    // Queued: a click may open a modal dialog, and the caller waits for this call's answer.
    void doAction(const QString& name) override
    {
        if (name != pressAction() || !label()->OnClick)
            return;
        TLabel* pressed = label();
        QMetaObject::invokeMethod(
            pressed,
            [pressed] {
                if (pressed->OnClick)
                    pressed->OnClick();
            },
            Qt::QueuedConnection);
    }

private:
    TLabel* label() const { return static_cast<TLabel*>(widget()); }
};

QAccessibleInterface* labelAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String("TLabel"))
        return new TLabelAccessible(static_cast<TLabel*>(object));
    return nullptr;
}

} // namespace

TLabel::TLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    static const bool installed = (QAccessible::installFactory(labelAccessible), true);
    Q_UNUSED(installed);
}

void TLabel::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        OnClick) {
        OnClick();
        return;
    }
    QLabel::mouseReleaseEvent(event);
}

void TLabel::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && OnDblClick) {
        OnDblClick();
        return;
    }
    QLabel::mouseDoubleClickEvent(event);
}
