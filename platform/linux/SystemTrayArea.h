#pragma once

#include "platform/NotifyArea.h"

#include <QPointer>
#include <QSystemTrayIcon>
#include <vector>

// The notification area over QSystemTrayIcon: one icon, known by its window and identifier as
// the record gives them. A click on it reaches that window as the record's callback message with
// the mouse message codes of the gesture, so the owner of the icon decides what a click means.
// The icon carries no menu for the host to draw: application-indicator hosts (GNOME's
// AppIndicator extension) open such a menu on a plain click, which must answer the alarm.
class SystemTrayArea final : public NotifyArea {
public:
    SystemTrayArea();

    BOOL Shell_NotifyIcon(DWORD message, const NOTIFYICONDATA& data) override;
    bool isAvailable() const override;
    // On Wayland Qt gives the focus back to a window as its menu closes with an activation the
    // compositor answers a moment later; mutter 43 undoes a minimise asked for in between.
    void afterPendingRequests(QObject& context, std::function<void()> action) override;
    // Asks the window manager for attention (the urgency hint on X11) until the window is
    // activated; only FLASHW_TRAY | FLASHW_TIMERNOFG is known.
    BOOL FlashWindowEx(const FLASHWINFO& info) override;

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
    UINT m_id = 0;
    UINT m_callbackMessage = 0;
};
