/*
 * Delivers window messages as Qt events of one shared type, queued or immediate.
 */
#include "platform/Messages.h"

#include <QCoreApplication>

QEvent::Type WindowMessageEvent::eventType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!window)
        return FALSE;
    // Qt's queue owns and deletes a posted event, hence the heap; sendEvent takes no ownership, so
    // SendMessage uses the stack.
    QCoreApplication::postEvent(window, new WindowMessageEvent(message, wParam, lParam));
    return TRUE;
}

void SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!window)
        return;
    WindowMessageEvent event(message, wParam, lParam);
    QCoreApplication::sendEvent(window, &event);
}
