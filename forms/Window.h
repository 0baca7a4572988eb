#pragma once

#include "platform/Messages.h"

#include <functional>

// Raises the window and gives it the keyboard focus. Only a widget is a window on screen; any
// other handle is left alone and FALSE returned.
BOOL SetForegroundWindow(HWND window);

// What a window does with a message it has no handling of its own for.
LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The hidden window of a non-visual component: every window message it gets goes to the handler.
class MessageWindow final : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<LRESULT(UINT message, WPARAM wParam, LPARAM lParam)>;

    explicit MessageWindow(Handler handler, QObject* parent = nullptr);

protected:
    bool event(QEvent* event) override;

private:
    Handler m_handler;
};
