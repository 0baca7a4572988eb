#pragma once

#include "platform/Messages.h"

#include <functional>

class QIcon;
class QWidget;

// An icon handle is the icon object itself; a null handle means no icon.
using HICON = const QIcon*;

// The first version of the notification record; its size field says 88 bytes, as that version's
// callers put it.
struct NOTIFYICONDATA {
    DWORD cbSize = 0;
    HWND hWnd = nullptr;
    UINT uID = 0;
    UINT uFlags = 0;
    UINT uCallbackMessage = 0;
    HICON hIcon = nullptr;
    char16_t szTip[64] = {};
};

// The attention request for a window's button on the taskbar.
struct FLASHWINFO {
    UINT cbSize = 0;
    HWND hwnd = nullptr;
    DWORD dwFlags = 0;
    UINT uCount = 0;
    DWORD dwTimeout = 0;
};
constexpr DWORD FLASHW_TRAY = 0x2;
// Until the window comes to the foreground.
constexpr DWORD FLASHW_TIMERNOFG = 0xC;

// The desktop's marks for the program beside its windows: one icon with a tooltip in the
// notification area, and the attention mark of a window's taskbar button. Mouse actions on the
// icon reach the record's window as its callback message, with the mouse message code in lParam.
class NotifyArea {
public:
    virtual ~NotifyArea() = default;
    virtual BOOL Shell_NotifyIcon(DWORD message, const NOTIFYICONDATA& data) = 0;
    // Whether the desktop offers a notification area at all.
    virtual bool isAvailable() const = 0;
    // Runs `action` while `context` lives, once the window system has answered what it was
    // already asked: a window minimised in the notification area's stead as its menu closes is
    // minimised after the focus Qt gives back to it then, which would otherwise undo it.
    virtual void afterPendingRequests(QObject& context, std::function<void()> action)
    {
        (void)context;
        action();
    }
    virtual BOOL FlashWindowEx(const FLASHWINFO& info) = 0;
    // Around the icon's menu: what the system needs for the menu to take the keys and close on a
    // click outside it (on Windows, the menu in the foreground once it shows and a message after
    // it closes).
    virtual void trayMenuOpening(QWidget& menu) { (void)menu; }
    virtual void trayMenuClosed() {}
};
