/*
 * Maps window calls onto Qt: handles are cast back to widgets, and message events are unpacked for
 * a handler.
 */
#include "forms/Window.h"

#include <QWidget>

BOOL SetForegroundWindow(HWND window)
{
    auto* widget = qobject_cast<QWidget*>(window);
    if (!widget)
        return FALSE;
    widget->activateWindow();
    widget->raise();
    return TRUE;
}

LRESULT DefWindowProc(HWND, UINT, WPARAM, LPARAM)
{
    return 0;
}

MessageWindow::MessageWindow(Handler handler, QObject* parent)
    : QObject(parent), m_handler(std::move(handler))
{
}

bool MessageWindow::event(QEvent* event)
{
    if (event->type() != WindowMessageEvent::eventType())
        return QObject::event(event);
    const auto* message = static_cast<WindowMessageEvent*>(event);
    // The handler's LRESULT is dropped here, since neither PostMessage nor SendMessage has a way
    // to return it.
    m_handler(message->message, message->wParam, message->lParam);
    return true;
}
