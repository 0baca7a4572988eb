/*
 * Turns left clicks and double clicks on a label into calls of its assigned callbacks, and offers
 * the click to assistive technology as a press action. Both routes end in the same OnClick, which
 * may be empty: mouse events then go on to QLabel, and no action is offered.
 */
#include "forms/Label.h"

#include <QMouseEvent>

TLabelAccessible::TLabelAccessible(TLabel* label, QAccessible::Role role)
    : QAccessibleWidget(label, role)
{
}

QString TLabelAccessible::text(QAccessible::Text kind) const
{
    const QString own = QAccessibleWidget::text(kind);
    // The text stands in only when no accessible name was set, so an explicit name wins.
    if (kind == QAccessible::Name && own.isEmpty())
        return label()->text();
    return own;
}

QStringList TLabelAccessible::actionNames() const
{
    return label()->OnClick ? QStringList{pressAction()} : QStringList{};
}

// Queued: a click may open a modal dialog, and the caller waits for this call's answer.
void TLabelAccessible::doAction(const QString& name)
{
    if (name != pressAction() || !label()->OnClick)
        return;
    TLabel* pressed = label();
    // The label is also the context object: if it is destroyed before the queued call is
    // delivered, Qt drops the call and the captured pointer is not used.
    QMetaObject::invokeMethod(
        pressed,
        [pressed] {
            // Tested again because the handler may have been cleared while the call was waiting.
            if (pressed->OnClick)
                pressed->OnClick();
        },
        Qt::QueuedConnection);
}

TLabel* TLabelAccessible::label() const
{
    return static_cast<TLabel*>(widget());
}

namespace {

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
    // A press that is dragged off the label and released outside it does not count as a click.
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
