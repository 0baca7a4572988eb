#include "platform/linux/SystemTrayArea.h"

#include "platform/linux/WindowActivation.h"

#include <QApplication>
#include <QEvent>
#include <QLoggingCategory>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <iterator>
#include <utility>
#include <xcb/xcb.h>

namespace {

Q_LOGGING_CATEGORY(lcTray, "zumbeta.tray")

// The urgency flag of the ICCCM's WM_HINTS, whose nine fields Qt keeps up to date otherwise.
constexpr uint32_t UrgencyHint = 1u << 8;
constexpr uint32_t WmHintsFields = 9;

// Qt asks for attention on its own (_NET_WM_STATE_DEMANDS_ATTENTION) only under some window
// managers; the urgency hint is the one every X11 taskbar reads.
void setUrgencyHint(QWidget& window, bool urgent)
{
    // Other platforms (offscreen among them) may offer the interface without an X connection.
    const auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !connection ||
        !window.windowHandle())
        return;
    const auto id = static_cast<xcb_window_t>(window.winId());
    std::array<uint32_t, WmHintsFields> hints{};
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, WmHintsFields),
        nullptr);
    if (reply) {
        const auto count = std::min<uint32_t>(
            static_cast<uint32_t>(xcb_get_property_value_length(reply)) / sizeof(uint32_t),
            WmHintsFields);
        const auto* value = static_cast<const uint32_t*>(xcb_get_property_value(reply));
        std::copy_n(value, count, hints.begin());
        std::free(reply);
    }
    hints[0] = urgent ? hints[0] | UrgencyHint : hints[0] & ~UrgencyHint;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS,
                        32, WmHintsFields, hints.data());
    xcb_flush(connection);
}

const QString UntilActivatedName = QStringLiteral("UntilActivated");

// Clears the window's attention request once it is activated, then goes.
class UntilActivated final : public QObject {
public:
    explicit UntilActivated(QWidget& window) : QObject(&window)
    {
        setObjectName(UntilActivatedName);
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::WindowActivate) {
            setUrgencyHint(static_cast<QWidget&>(*watched), false);
            deleteLater();
        }
        return false;
    }
};

} // namespace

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
    const bool available = QSystemTrayIcon::isSystemTrayAvailable();
    static bool reported = false;
    if (!available && !std::exchange(reported, true))
        qCWarning(lcTray, "no notification area on this desktop: the window is minimised instead");
    return available;
}

void SystemTrayArea::afterPendingRequests(QObject& context, std::function<void()> action)
{
    WindowActivation::afterPendingRequests(context, std::move(action));
}

BOOL SystemTrayArea::FlashWindowEx(const FLASHWINFO& info)
{
    auto* window = qobject_cast<QWidget*>(info.hwnd);
    if (!window || info.dwFlags != (FLASHW_TRAY | FLASHW_TIMERNOFG) ||
        (window->isActiveWindow() && !window->isMinimized()))
        return FALSE;
    QApplication::alert(window, 0);
    if (!window->findChild<QObject*>(UntilActivatedName, Qt::FindDirectChildrenOnly)) {
        new UntilActivated(*window);
        setUrgencyHint(*window, true);
    }
    return TRUE;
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
