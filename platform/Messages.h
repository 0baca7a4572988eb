#pragma once

#include "platform/Win32.h"

#include <QEvent>
#include <QObject>
#include <cstdint>

// Window messages between the program's own objects. A window handle is the object that gets
// them; a message arrives as a WindowMessageEvent.
using HWND = QObject*;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

class WindowMessageEvent final : public QEvent {
public:
    WindowMessageEvent(UINT message, WPARAM wParam, LPARAM lParam)
        : QEvent(eventType()), message(message), wParam(wParam), lParam(lParam)
    {
    }
    static QEvent::Type eventType();

    const UINT message;
    const WPARAM wParam;
    const LPARAM lParam;
};

// Queues the message for the window; it is handled when the event loop next runs.
BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Delivers the message at once and returns when the window has handled it.
void SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
