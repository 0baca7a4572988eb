#pragma once

#include "platform/NotifyArea.h"
#include "platform/windows/Win32Calls.h"

#include <QPointer>

// Shell_NotifyIcon of the system, with a hidden window of its own that the shell sends the
// record's callback message to. That message reaches the program's window named in the record,
// as posted there, so the owner of the icon decides what a click means.
//
// The record the program last gave is kept while its icon should show: when Explorer restarts
// (and broadcasts "TaskbarCreated") or an update finds the icon gone, it is added again. An icon
// the shell refused makes the area count as missing, so the program keeps its window within
// reach.
class ShellNotifyArea final : public NotifyArea {
public:
    ShellNotifyArea();
    ~ShellNotifyArea() override;
    ShellNotifyArea(const ShellNotifyArea&) = delete;
    ShellNotifyArea& operator=(const ShellNotifyArea&) = delete;

    BOOL Shell_NotifyIcon(DWORD message, const NOTIFYICONDATA& data) override;
    bool isAvailable() const override;
    // FlashWindowEx of the system on the native window of the record's widget.
    BOOL FlashWindowEx(const FLASHWINFO& info) override;
    // The icon's menu takes the keys and closes on a click outside it only when it is in the
    // foreground while it is open, and the shell wants a message after it (the TrackPopupMenu
    // rule).
    void trayMenuOpening(QWidget& menu) override;
    void trayMenuClosed() override;

    // What the shell's callback carries on to the program's window, and the shell's broadcasts.
    void shellCallback(UINT message, WPARAM wParam, LPARAM lParam);

    // The hidden window the shell reports to.
    void* shellWindow() const { return m_shellWindow; }

private:
    bool isOwnRecord(const NOTIFYICONDATA& data) const;
    // Puts the kept record in the shell: modifies the icon that is there, adds it when it is not.
    bool showRecord(bool modify);
    // The system's icon for the record's picture; the previous one is destroyed.
    void* nativeIcon(HICON icon);
    void releaseIcon();

    void* m_shellWindow = nullptr;
    unsigned m_taskbarCreated = 0;
    void* m_icon = nullptr;
    // The program added the icon and has not deleted it: it should be in the shell.
    bool m_wanted = false;
    // The shell holds it, as far as its answers tell.
    bool m_added = false;
    // The shell refused the last attempt to add it.
    bool m_refused = false;
    win32::NotifyIconRecord m_record;
    QPointer<QObject> m_window;
    UINT m_id = 0;
    UINT m_callbackMessage = 0;
};
