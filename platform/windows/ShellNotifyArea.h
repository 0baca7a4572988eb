#pragma once

#include "platform/NotifyArea.h"

#include <QPointer>

// Shell_NotifyIcon of the system, with a hidden window of its own that the shell sends the
// record's callback message to. That message reaches the program's window named in the record,
// as posted there, so the owner of the icon decides what a click means.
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

    // What the shell's callback carries on to the program's window.
    void shellCallback(UINT message, WPARAM wParam, LPARAM lParam);

private:
    bool isAdded(const NOTIFYICONDATA& data) const;
    // The system's icon for the record's picture; the previous one is destroyed.
    void* nativeIcon(HICON icon);
    void releaseIcon();

    void* m_shellWindow = nullptr;
    void* m_icon = nullptr;
    bool m_added = false;
    QPointer<QObject> m_window;
    UINT m_id = 0;
    UINT m_callbackMessage = 0;
};
