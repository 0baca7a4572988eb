#pragma once

#include "platform/NotifyArea.h"

#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>
#include <vector>

// The notification area over QSystemTrayIcon: one icon, known by its window and identifier as
// the record gives them. A click on it reaches that window as the record's callback message with
// the mouse message codes of the gesture, so the owner of the icon decides what a click means.
class SystemTrayArea final : public NotifyArea {
public:
    SystemTrayArea();

    BOOL Shell_NotifyIcon(DWORD message, const NOTIFYICONDATA& data) override;
    bool isAvailable() const override;
    // Asks the window manager for attention (the urgency hint on X11) until the window is
    // activated; only FLASHW_TRAY | FLASHW_TIMERNOFG is known.
    BOOL FlashWindowEx(const FLASHWINFO& info) override;
    // Exported with the icon (a D-Bus menu on StatusNotifierItem panels); an XEmbed tray's right
    // click pops it up at once.
    void setIconMenu(QMenu* menu) override;

    // The mouse messages one activation stands for, in the order they are delivered.
    static std::vector<UINT> mouseMessages(QSystemTrayIcon::ActivationReason reason);
    // Posts the activation's mouse messages to the window of the icon shown.
    void activated(QSystemTrayIcon::ActivationReason reason);

    const QSystemTrayIcon& trayIcon() const { return m_trayIcon; }

private:
    bool isAdded(const NOTIFYICONDATA& data) const;
    void apply(const NOTIFYICONDATA& data);

    QSystemTrayIcon m_trayIcon;
    bool m_added = false;
    QPointer<QObject> m_window;
    QPointer<QMenu> m_menu;
    UINT m_id = 0;
    UINT m_callbackMessage = 0;
};
