#include "platform/windows/ShellNotifyArea.h"

#include "platform/windows/Logging.h"
#include "platform/windows/NativeWindow.h"
#include "platform/windows/Win32Calls.h"

#include <QIcon>
#include <QImage>
#include <QWidget>
#include <algorithm>
#include <iterator>

namespace {

void receive(void* context, unsigned message, std::uintptr_t wParam, std::intptr_t lParam)
{
    static_cast<ShellNotifyArea*>(context)->shellCallback(message, wParam, lParam);
}

} // namespace

ShellNotifyArea::ShellNotifyArea() : m_shellWindow(win32::createMessageWindow(receive, this))
{
    if (!m_shellWindow)
        qCWarning(windowsTrayLog, "No window for the notification area: error %u",
                  win32::lastError());
}

ShellNotifyArea::~ShellNotifyArea()
{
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
        if (m_added)
            return FALSE;
        break;
    case NIM_MODIFY:
    case NIM_DELETE:
        if (!isAdded(data))
            return FALSE;
        break;
    default:
        return FALSE;
    }

    win32::NotifyIconRecord record;
    record.window = m_shellWindow;
    record.id = data.uID;
    record.flags = data.uFlags;
    record.callbackMessage = data.uCallbackMessage;
    if (message != NIM_DELETE && (data.uFlags & NIF_ICON))
        record.icon = nativeIcon(data.hIcon);
    const auto* tipEnd = std::find(std::begin(data.szTip), std::end(data.szTip), u'\0');
    record.tip.assign(std::begin(data.szTip), tipEnd);

    if (!m_shellWindow || !win32::shellNotifyIcon(message, record)) {
        qCWarning(windowsTrayLog, "Shell_NotifyIcon(%u) failed: error %u", message,
                  win32::lastError());
        return FALSE;
    }
    if (message == NIM_ADD) {
        m_added = true;
        m_window = data.hWnd;
        m_id = data.uID;
        m_callbackMessage = 0;
    }
    if (message == NIM_DELETE) {
        m_added = false;
        m_window = nullptr;
        releaseIcon();
    } else if (data.uFlags & NIF_MESSAGE) {
        m_callbackMessage = data.uCallbackMessage;
    }
    return TRUE;
}

bool ShellNotifyArea::isAvailable() const
{
    return m_shellWindow != nullptr;
}

BOOL ShellNotifyArea::FlashWindowEx(const FLASHWINFO& info)
{
    void* window = nativeWindow(qobject_cast<QWidget*>(info.hwnd));
    if (!window)
        return FALSE;
    win32::flashWindowEx(window, info.dwFlags, info.uCount, info.dwTimeout);
    return TRUE;
}

void ShellNotifyArea::shellCallback(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!m_added || !m_window || !m_callbackMessage || message != m_callbackMessage)
        return;
    // Posted, not sent: a handler that opens a menu runs from the event loop, not from inside
    // the shell's notification.
    PostMessage(m_window, message, wParam, lParam);
}

bool ShellNotifyArea::isAdded(const NOTIFYICONDATA& data) const
{
    return m_added && m_window == data.hWnd && m_id == data.uID;
}

void* ShellNotifyArea::nativeIcon(HICON icon)
{
    releaseIcon();
    if (!icon || icon->isNull())
        return nullptr;
    const int size = win32::smallIconSize();
    const QImage image = icon->pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
    m_icon = win32::createIcon(image.width(), image.height(),
                               reinterpret_cast<const std::uint32_t*>(image.constBits()));
    return m_icon;
}

void ShellNotifyArea::releaseIcon()
{
    if (m_icon)
        win32::destroyIcon(m_icon);
    m_icon = nullptr;
}
