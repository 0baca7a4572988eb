#include "forms/PopupMenus.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QWindow>

namespace {

bool isInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        return true;
    default:
        return false;
    }
}

// Notes the program's first input event, then stops looking.
class FirstInput final : public QObject {
public:
    FirstInput() { qApp->installEventFilter(this); }

    bool seen() const { return m_seen; }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (isInput(event->type())) {
            m_seen = true;
            qApp->removeEventFilter(this);
        }
        return false;
    }

private:
    bool m_seen = false;
};

// Before each showing, which is when the compositor learns what kind of surface the menu is.
class PopupOfItsWindow final : public QObject {
public:
    PopupOfItsWindow(QMenu& menu, const FirstInput& firstInput)
        : QObject(&menu), m_menu(menu), m_firstInput(firstInput)
    {
        menu.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Show && m_menu.windowHandle()) {
            const Qt::WindowFlags flags = m_menu.windowFlags();
            // The widget stays a popup for Qt: it still closes on a click elsewhere in the
            // program, on Escape and on a chosen entry.
            m_menu.windowHandle()->setFlags(
                m_firstInput.seen() ? flags : (flags & ~Qt::WindowType_Mask) | Qt::ToolTip);
        }
        return false;
    }

private:
    QMenu& m_menu;
    const FirstInput& m_firstInput;
};

} // namespace

void keepPopupOfItsWindow(QMenu& menu)
{
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return;
    // One watch serves every menu; it lives as long as the application.
    static const FirstInput* const firstInput = new FirstInput;
    new PopupOfItsWindow(menu, *firstInput);
}
