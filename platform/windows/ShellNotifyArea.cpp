/*
 * Keeps one icon in the Windows notification area for a window of the program and passes the
 * icon's messages on to it. The shell reports to a hidden window, whose messages reach
 * shellCallback(), which posts them to the owner. Shell_NotifyIcon() merges each request into
 * m_record and showRecord() hands that record to the shell, so the whole icon can be added again
 * after a shell restart. m_wanted means an icon was asked for, m_added that the shell took it,
 * m_refused that the last add failed.
 */
#include "platform/windows/ShellNotifyArea.h"

#include "platform/windows/Logging.h"
#include "platform/windows/NativeWindow.h"

#include <QIcon>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <iterator>
#include <utility>

namespace {

constexpr unsigned WM_NULL_MESSAGE = 0x0000;

void receive(void* context, unsigned message, std::uintptr_t wParam, std::intptr_t lParam)
{
    static_cast<ShellNotifyArea*>(context)->shellCallback(message, wParam, lParam);
}

} // namespace

ShellNotifyArea::ShellNotifyArea()
    : m_shellWindow(win32::createMessageWindow(L"ZumbetaNotifyWindow", receive, this)),
      m_taskbarCreated(win32::registerWindowMessage(L"TaskbarCreated"))
{
    if (!m_shellWindow)
        qCWarning(windowsTrayLog, "No window for the notification area: error %u",
                  win32::lastError());
    else
        win32::allowMessageFrom(m_shellWindow, m_taskbarCreated);
}

ShellNotifyArea::~ShellNotifyArea()
{
    // The shell knows the icon by window and identifier, so it is deleted while the window still
    // exists.
    if (m_added) {
        win32::NotifyIconRecord record;
        record.window = m_shellWindow;
        record.id = m_id;
        win32::shellNotifyIcon(NIM_DELETE, record);
    }
    releaseIcon();
    if (m_shellWindow)
        win32::destroyWindow(m_shellWindow);
}

BOOL ShellNotifyArea::Shell_NotifyIcon(DWORD message, const NOTIFYICONDATA& data)
{
    switch (message) {
    case NIM_ADD:
        // A second add is refused while an icon is wanted, even if the shell has not taken the
        // first.
        if (m_wanted)
            return FALSE;
        break;
    case NIM_MODIFY:
    case NIM_DELETE:
        if (!isOwnRecord(data))
            return FALSE;
        break;
    default:
        return FALSE;
    }
    if (!m_shellWindow)
        return FALSE;

    if (message == NIM_DELETE) {
        bool deleted = true;
        // An icon the shell never took needs no call and counts as deleted.
        if (m_added) {
            win32::NotifyIconRecord record;
            record.window = m_shellWindow;
            record.id = m_id;
            deleted = win32::shellNotifyIcon(NIM_DELETE, record);
        }
        // Cleared even when the shell's delete failed, so that a later NIM_ADD is accepted.
        m_wanted = m_added = m_refused = false;
        m_window = nullptr;
        m_record = {};
        releaseIcon();
        return deleted ? TRUE : FALSE;
    }

    if (message == NIM_ADD) {
        m_wanted = true;
        m_added = false;
        m_window = data.hWnd;
        m_id = data.uID;
        m_callbackMessage = 0;
        m_record = {};
        m_record.window = m_shellWindow;
        m_record.id = data.uID;
    }
    // The kept record takes what this call names, so a later add has all of it.
    m_record.flags |= data.uFlags;
    if (data.uFlags & NIF_MESSAGE) {
        m_record.callbackMessage = data.uCallbackMessage;
        m_callbackMessage = data.uCallbackMessage;
    }
    // nativeIcon() destroys the previous icon, so the record takes the new handle, or null, in the
    // same step.
    if (data.uFlags & NIF_ICON)
        m_record.icon = nativeIcon(data.hIcon);
    if (data.uFlags & NIF_TIP) {
        // A tip that fills the array without a terminator is taken whole.
        const auto* tipEnd = std::find(std::begin(data.szTip), std::end(data.szTip), u'\0');
        m_record.tip.assign(std::begin(data.szTip), tipEnd);
    }
    // After a failed add m_wanted stays set, so a later NIM_MODIFY or a new taskbar tries again.
    return showRecord(message == NIM_MODIFY) ? TRUE : FALSE;
}

bool ShellNotifyArea::showRecord(bool modify)
{
    if (m_added && modify && win32::shellNotifyIcon(NIM_MODIFY, m_record))
        return true;
    // Not there, or gone behind the program's back (the shell ended): added again.
    m_added = win32::shellNotifyIcon(NIM_ADD, m_record);
    // Only the first of a run of failures is logged; a successful add or a delete clears
    // m_refused.
    if (!m_added && !m_refused)
        qCWarning(windowsTrayLog, "Shell_NotifyIcon(NIM_ADD) failed: error %u", win32::lastError());
    m_refused = !m_added;
    return m_added;
}

bool ShellNotifyArea::isAvailable() const
{
    return m_shellWindow != nullptr && !m_refused && win32::notificationAreaPresent();
}

BOOL ShellNotifyArea::FlashWindowEx(const FLASHWINFO& info)
{
    // A null handle, or an object that is not a widget, gives no native window and so FALSE.
    void* window = nativeWindow(qobject_cast<QWidget*>(info.hwnd));
    if (!window)
        return FALSE;
    win32::flashWindowEx(window, info.dwFlags, info.uCount, info.dwTimeout);
    return TRUE;
}

void ShellNotifyArea::trayMenuOpening(QWidget& menu)
{
    // The menu's own window, once it shows: a window of ours that is no Qt window would take the
    // focus from Qt, which then closes its popup at once.
    QTimer::singleShot(0, &menu, [&menu] {
        static bool reported = false;
        if (!win32::setForegroundWindow(nativeWindow(&menu)) && !std::exchange(reported, true))
            qCWarning(windowsTrayLog, "The icon's menu cannot take the foreground: error %u",
                      win32::lastError());
    });
}

void ShellNotifyArea::trayMenuClosed()
{
    // The usual last step for an icon's menu on Windows: a message that does nothing, posted to
    // force a task switch.
    if (m_shellWindow)
        win32::postMessage(m_shellWindow, WM_NULL_MESSAGE, 0, 0);
}

void ShellNotifyArea::shellCallback(UINT message, WPARAM wParam, LPARAM lParam)
{
    // A failed registration leaves m_taskbarCreated at 0, which is also the number
    // trayMenuClosed() posts; the first test keeps that message from passing for a new taskbar.
    if (m_taskbarCreated && message == m_taskbarCreated) {
        // A new shell holds none of the old one's icons.
        if (m_wanted) {
            m_added = false;
            showRecord(false);
        }
        return;
    }
    if (!m_added || !m_window || !m_callbackMessage || message != m_callbackMessage)
        return;
    // Posted, not sent: a handler that opens a menu runs from the event loop, not from inside
    // the shell's notification.
    PostMessage(m_window, message, wParam, lParam);
}

bool ShellNotifyArea::isOwnRecord(const NOTIFYICONDATA& data) const
{
    return m_wanted && m_window == data.hWnd && m_id == data.uID;
}

void* ShellNotifyArea::nativeIcon(HICON icon)
{
    // The previous icon goes first, even when the new one turns out to be empty.
    releaseIcon();
    if (!icon || icon->isNull())
        return nullptr;
    const int size = win32::smallIconSize();
    // The pixels are handed over as 32-bit values, hence the conversion. The width and height come
    // from the image, as the pixmap may differ from the size asked for.
    const QImage image = icon->pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
    m_icon = win32::createIcon(image.width(), image.height(),
                               reinterpret_cast<const std::uint32_t*>(image.constBits()));
    return m_icon;
}

void ShellNotifyArea::releaseIcon()
{
    if (m_icon)
        win32::destroyIcon(m_icon);
    // Reset so that a second call, as from the destructor, does not destroy the same handle twice.
    m_icon = nullptr;
}
