#include "forms/Label.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

TLabelAccessible::TLabelAccessible(QWidget* control, const std::function<void()>& onClick,
                                   QAccessible::Role role)
    : QAccessibleWidget(control, role), m_onClick(onClick)
{
}

QString TLabelAccessible::text(QAccessible::Text kind) const
{
    const QString own = QAccessibleWidget::text(kind);
    if (kind == QAccessible::Name && own.isEmpty())
        return widget()->property("text").toString();
    return own;
}

QStringList TLabelAccessible::actionNames() const
{
    return m_onClick ? QStringList{pressAction()} : QStringList{};
}

// Queued: a click may open a modal dialog, and the caller waits for this call's answer. The
// control is the call's context, so a control closed meanwhile is not clicked.
void TLabelAccessible::doAction(const QString& name)
{
    if (name != pressAction() || !m_onClick)
        return;
    QMetaObject::invokeMethod(
        widget(),
        [onClick = &m_onClick] {
            if (*onClick)
                (*onClick)();
        },
        Qt::QueuedConnection);
}

void drawLabelText(QWidget& control, const QString& text, Qt::Alignment alignment, int flags)
{
    QPainter painter(&control);
    control.style()->drawItemText(
        &painter, control.contentsRect(),
        int(QStyle::visualAlignment(control.layoutDirection(), alignment)) | flags,
        control.palette(), control.isEnabled(), text, control.foregroundRole());
}

bool answerClick(const QWidget& control, const QMouseEvent& release,
                 const std::function<void()>& onClick)
{
    if (release.button() != Qt::LeftButton ||
        !control.rect().contains(release.position().toPoint()) || !onClick)
        return false;
    onClick();
    return true;
}

namespace {

QAccessibleInterface* labelAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String("TLabel")) {
        auto* label = static_cast<TLabel*>(object);
        return new TLabelAccessible(label, label->OnClick);
    }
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
    if (!answerClick(*this, *event, OnClick))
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

namespace {

QString withoutAccelerator(QString caption)
{
    if (const qsizetype marker = caption.indexOf(u'&'); marker >= 0)
        caption.remove(marker, 1);
    return caption;
}

} // namespace

// Rich text would underline the letter too, but a label with rich text lays it out in a text
// document of its own, whose code and faces an idle window otherwise never maps.
TAcceleratorLabel::TAcceleratorLabel(const QString& caption, QWidget* parent)
    : QLabel(withoutAccelerator(caption), parent), m_caption(caption)
{
    setTextFormat(Qt::PlainText);
}

void TAcceleratorLabel::paintEvent(QPaintEvent*)
{
    drawLabelText(*this, m_caption, alignment(), Qt::TextShowMnemonic);
}
