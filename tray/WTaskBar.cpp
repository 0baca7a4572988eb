/*
 * Keeps a notification-area icon in step with an image, a tooltip and a visibility flag, and turns
 * mouse messages about it into events. Changes to these go through UpdateIcon, which sends one
 * shared record to the area. In the other direction, the hidden message window hands its messages
 * to WndProc, which calls the virtual mouse methods. The base class passes those on to handlers;
 * the derived class makes clicks, double clicks and a popup menu of them.
 */
#include "tray/WTaskBar.h"

#include "forms/Window.h"
#include "platform/Platform.h"

#include <QCursor>
#include <algorithm>
#include <iterator>
#include <type_traits>

namespace {

// The size the first version of the notification record gives itself.
constexpr DWORD NotifyIconDataSize = 88;
// One element is kept back for the terminating null.
constexpr qsizetype TipLength = std::extent_v<decltype(NOTIFYICONDATA::szTip)> - 1;

} // namespace

TCustomWinTaskbar::TCustomWinTaskbar(QObject* owner, Platform& platform)
    : QObject(owner), m_ownerWindow(owner), m_notifyArea(platform.notifyArea),
      m_messageWindow(
          std::make_unique<MessageWindow>([this](UINT message, WPARAM wParam, LPARAM lParam) {
              return WndProc(message, wParam, lParam);
          }))
{
    m_iconData.cbSize = NotifyIconDataSize;
    m_iconData.hWnd = m_messageWindow.get();
    m_iconData.uID = 0;
    // The flags mark message, image and tip as valid, so each add or modify carries all three.
    m_iconData.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    m_iconData.uCallbackMessage = WM_TASKBARNOTIFY;
    m_iconData.hIcon = nullptr;
}

TCustomWinTaskbar::~TCustomWinTaskbar()
{
    // Runs while the record and the message window still exist, since members are destroyed after
    // this body. The notification area must outlive the component.
    setShowIcon(false);
}

HWND TCustomWinTaskbar::Handle() const
{
    return m_messageWindow.get();
}

void TCustomWinTaskbar::DblClick()
{
    if (OnDblClick)
        OnDblClick(this);
}

void TCustomWinTaskbar::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    if (OnMouseDown)
        OnMouseDown(this, button, shift, x, y);
}

void TCustomWinTaskbar::MouseMove(TShiftState shift, int x, int y)
{
    if (OnMouseMove)
        OnMouseMove(this, shift, x, y);
}

void TCustomWinTaskbar::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    if (OnMouseUp)
        OnMouseUp(this, button, shift, x, y);
}

void TCustomWinTaskbar::UpdateIcon()
{
    DWORD action = NIM_DELETE;
    HICON handle = nullptr;
    if (m_showIcon && !m_icon.isNull()) {
        // The old handle must be read before it is overwritten below: non-null means the last call
        // added or modified the icon. Showing it with an image gives NIM_ADD, a later hint gives
        // NIM_MODIFY, and hiding it gives NIM_DELETE and a null handle, so the next showing adds
        // again.
        action = m_iconData.hIcon ? NIM_MODIFY : NIM_ADD;
        handle = &m_icon;
    }
    m_iconData.hIcon = handle;
    m_notifyArea.Shell_NotifyIcon(action, m_iconData);
}

void TCustomWinTaskbar::setHint(const QString& hint)
{
    if (hint != m_hint) {
        qsizetype length = std::min(hint.size(), TipLength);
        // A character outside the basic plane is not split in half.
        if (length > 0 && length < hint.size() && hint.at(length - 1).isHighSurrogate())
            --length;
        // Clearing the whole buffer removes the tail of a longer earlier hint and leaves the copy
        // terminated.
        std::fill(std::begin(m_iconData.szTip), std::end(m_iconData.szTip), u'\0');
        std::copy_n(hint.utf16(), length, m_iconData.szTip);
        UpdateIcon();
    }
    // The full text is kept, so a later hint that differs only beyond the cut still counts as a
    // change.
    m_hint = hint;
}

void TCustomWinTaskbar::setIcon(const QIcon& icon)
{
    m_icon = icon;
    // The record's handle still tells whether the icon is in the area, so a new image modifies
    // an icon that is there and adds one that could not be added while the image was empty.
    UpdateIcon();
}

void TCustomWinTaskbar::setShowIcon(bool showIcon)
{
    m_showIcon = showIcon;
    UpdateIcon();
}

LRESULT TCustomWinTaskbar::WndProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    const QPoint cursor = QCursor::pos();
    if (message != WM_TASKBARNOTIFY)
        return DefWindowProc(m_messageWindow.get(), message, wParam, lParam);
    const int x = cursor.x();
    const int y = cursor.y();
    // The message brings only the mouse code here, so the position comes from the cursor and no
    // modifier keys are reported.
    switch (static_cast<UINT>(lParam)) {
    case WM_MOUSEMOVE:
        MouseMove(Qt::NoModifier, x, y);
        break;
    case WM_LBUTTONDOWN:
        MouseDown(mbLeft, Qt::NoModifier, x, y);
        break;
    case WM_RBUTTONDOWN:
        MouseDown(mbRight, Qt::NoModifier, x, y);
        break;
    case WM_MBUTTONDOWN:
        MouseDown(mbMiddle, Qt::NoModifier, x, y);
        break;
    case WM_LBUTTONUP:
        MouseUp(mbLeft, Qt::NoModifier, x, y);
        break;
    case WM_RBUTTONUP:
        MouseUp(mbRight, Qt::NoModifier, x, y);
        break;
    case WM_MBUTTONUP:
        MouseUp(mbMiddle, Qt::NoModifier, x, y);
        break;
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK:
        DblClick();
        break;
    default:
        break;
    }
    return 0;
}

TWinTaskbar::TWinTaskbar(QObject* owner, Platform& platform) : TCustomWinTaskbar(owner, platform) {}

void TWinTaskbar::DblClick()
{
    if (!OnDblClick)
        return;
    // Set before the handler runs, because a handler with its own event loop can receive the
    // closing release. A left double click arrives as down, up, double click, up: the first up
    // clicks, the second only clears this flag.
    m_dblClicked = true;
    SetForegroundWindow(OwnerWindow());
    OnDblClick(this);
}

// The base method is not called, so OnMouseDown is not raised here.
void TWinTaskbar::MouseDown(TMouseButton button, TShiftState, int x, int y)
{
    if (button == mbRight)
        ShowPopup(x, y);
}

void TWinTaskbar::MouseUp(TMouseButton button, TShiftState, int, int)
{
    if (button != mbLeft)
        return;
    if (m_dblClicked) {
        m_dblClicked = false;
        return;
    }
    Click();
}

void TWinTaskbar::Click()
{
    if (!OnClick)
        return;
    SetForegroundWindow(OwnerWindow());
    OnClick(this);
}

void TWinTaskbar::ShowPopup(int x, int y)
{
    const QPointer<QMenu> menu = PopUpMenu();
    if (!menu)
        return;
    // The menu's own event loop may outlive this component (the menu may close the program), so
    // nothing of it is touched once the menu has closed.
    const QPointer<QObject> owner = OwnerWindow();
    // Fetched before the menu opens, so that the closing call does not go through a component that
    // may be gone.
    NotifyArea& area = notifyArea();
    // On Windows, a tray menu may stay open after a click elsewhere unless its owner is in the
    // foreground.
    SetForegroundWindow(owner);
    area.trayMenuOpening(*menu);
    menu->exec(QPoint(x, y));
    area.trayMenuClosed();
    PostMessage(owner, WM_USER, 0, 0);
}
