#include "forms/KeyboardAccess.h"

#include "forms/PixelGrid.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QPainter>

namespace {

QAccessibleInterface* linkAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String("TLinkLabel"))
        return new TLabelAccessible(static_cast<TLinkLabel*>(object), QAccessible::Link);
    return nullptr;
}

bool followsLink(const QKeyEvent& event)
{
    const bool plain = (event.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    return plain && (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter ||
                     event.key() == Qt::Key_Space);
}

// The menu opens where the control is, not where the mouse pointer happens to be.
void openContextMenuAt(QWidget& control)
{
    const QPoint centre = control.rect().center();
    QContextMenuEvent request(QContextMenuEvent::Keyboard, centre, control.mapToGlobal(centre));
    QApplication::sendEvent(&control, &request);
}

} // namespace

TLinkLabel::TLinkLabel(const QString& text, QWidget* parent) : TLabel(text, parent)
{
    static const bool installed = (QAccessible::installFactory(linkAccessible), true);
    Q_UNUSED(installed);
    // A click follows the link without moving the focus, as on the design's labels.
    setFocusPolicy(Qt::TabFocus);
}

void TLinkLabel::keyPressEvent(QKeyEvent* event)
{
    if (followsLink(*event) && OnClick) {
        OnClick();
        return;
    }
    TLabel::keyPressEvent(event);
}

void TLinkLabel::paintEvent(QPaintEvent* event)
{
    TLabel::paintEvent(event);
    if (!hasFocus())
        return;
    // A dotted frame in the link's colour, drawn here rather than by the style: some styles
    // show a focus frame only after certain keys, or none at all.
    QPainter painter(this);
    PixelGrid::fillFrame(painter, rect(), palette().color(foregroundRole()), PixelGrid::AllEdges,
                         PixelGrid::Stroke::Dotted);
}

void addContextMenuKeys(QWidget& window)
{
    auto* keys = new QAction(&window);
    keys->setObjectName(QStringLiteral("ContextMenuKeys"));
    keys->setShortcuts({QKeySequence(Qt::Key_Menu), QKeySequence(Qt::SHIFT | Qt::Key_F10)});
    keys->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(keys, &QAction::triggered, &window, [&window] {
        QWidget* focused = window.focusWidget();
        openContextMenuAt(focused ? *focused : window);
    });
    window.addAction(keys);
}
