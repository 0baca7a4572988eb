#include "platform/linux/SystemTrayArea.h"

#include <algorithm>
#include <iterator>

SystemTrayArea::SystemTrayArea()
{
    // No context menu of its own: the right button reaches the icon's window like the others.
    QObject::connect(&m_trayIcon, &QSystemTrayIcon::activated, &m_trayIcon,
                     [this](QSystemTrayIcon::ActivationReason reason) { activated(reason); });
}

BOOL SystemTrayArea::Shell_NotifyIcon(DWORD message, const NOTIFYICONDATA& data)
{
    switch (message) {
    case NIM_ADD:
        if (m_added)
            return FALSE;
        m_added = true;
        m_window = data.hWnd;
        m_id = data.uID;
        m_callbackMessage = 0;
        apply(data);
        m_trayIcon.show();
        return TRUE;
    case NIM_MODIFY:
        if (!isAdded(data))
            return FALSE;
        apply(data);
        return TRUE;
    case NIM_DELETE:
        if (!isAdded(data))
            return FALSE;
        m_trayIcon.hide();
        m_added = false;
        m_window = nullptr;
        return TRUE;
    default:
        return FALSE;
    }
}

bool SystemTrayArea::isAvailable() const
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

std::vector<UINT> SystemTrayArea::mouseMessages(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        return {WM_LBUTTONDOWN, WM_LBUTTONUP};
    // Qt reports the first click of a double click as a Trigger of its own.
    case QSystemTrayIcon::DoubleClick:
        return {WM_LBUTTONDBLCLK, WM_LBUTTONUP};
    case QSystemTrayIcon::Context:
        return {WM_RBUTTONDOWN, WM_RBUTTONUP};
    case QSystemTrayIcon::MiddleClick:
        return {WM_MBUTTONDOWN, WM_MBUTTONUP};
    case QSystemTrayIcon::Unknown:
        break;
    }
    return {};
}

void SystemTrayArea::activated(QSystemTrayIcon::ActivationReason reason)
{
    if (!m_added || !m_window || !m_callbackMessage)
        return;
    // Posted, not sent: a handler that opens a menu runs from the event loop, not from inside
    // the tray host's notification.
    for (UINT mouseMessage : mouseMessages(reason))
        PostMessage(m_window, m_callbackMessage, 0, static_cast<LPARAM>(mouseMessage));
}

bool SystemTrayArea::isAdded(const NOTIFYICONDATA& data) const
{
    return m_added && m_window == data.hWnd && m_id == data.uID;
}

void SystemTrayArea::apply(const NOTIFYICONDATA& data)
{
    if (data.uFlags & NIF_MESSAGE)
        m_callbackMessage = data.uCallbackMessage;
    if (data.uFlags & NIF_ICON)
        m_trayIcon.setIcon(data.hIcon ? *data.hIcon : QIcon());
    if (data.uFlags & NIF_TIP) {
        const auto* end = std::find(std::begin(data.szTip), std::end(data.szTip), u'\0');
        // As stored: fromUtf16 would take a leading U+FEFF or U+FFFE for a byte-order mark.
        m_trayIcon.setToolTip(QStringView(data.szTip, end - std::begin(data.szTip)).toString());
    }
}
