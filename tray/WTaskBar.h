#pragma once

#include "platform/NotifyArea.h"

#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

struct Platform;
class MessageWindow;

enum TMouseButton { mbLeft, mbRight, mbMiddle };
using TShiftState = Qt::KeyboardModifiers;

using TNotifyEvent = std::function<void(QObject* sender)>;
using TMouseEvent =
    std::function<void(QObject* sender, TMouseButton button, TShiftState shift, int x, int y)>;
using TMouseMoveEvent = std::function<void(QObject* sender, TShiftState shift, int x, int y)>;

// The notification-area message: mouse actions on the icon arrive as this message, with the
// mouse message code in lParam.
constexpr UINT WM_TASKBARNOTIFY = WM_USER + 123;

// One icon with a tooltip in the notification area, standing in for its owner window. Mouse
// actions on it become events; the icon leaves the area when the component is destroyed.
class TCustomWinTaskbar : public QObject {
    Q_OBJECT
public:
    // The owner is the form the component belongs to; it frees the component.
    TCustomWinTaskbar(QObject* owner, Platform& platform);
    ~TCustomWinTaskbar() override;

    // The hidden window the notification area reports to.
    HWND Handle() const;

protected:
    virtual void DblClick();
    virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseMove(TShiftState shift, int x, int y);
    virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);

    // Makes the notification area match the fields.
    void UpdateIcon();

    QString Hint() const { return m_hint; }
    void setHint(const QString& hint);
    QIcon Icon() const { return m_icon; }
    void setIcon(const QIcon& icon);
    bool ShowIcon() const { return m_showIcon; }
    void setShowIcon(bool showIcon);
    QMenu* PopUpMenu() const { return m_popUpMenu; }
    void setPopUpMenu(QMenu* menu) { m_popUpMenu = menu; }

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TMouseEvent OnMouseDown;
    TMouseMoveEvent OnMouseMove;
    TMouseEvent OnMouseUp;

    HWND OwnerWindow() const { return m_ownerWindow; }
    NotifyArea& notifyArea() const { return m_notifyArea; }

private:
    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam);

    const HWND m_ownerWindow;
    NotifyArea& m_notifyArea;
    QIcon m_icon;
    QString m_hint;
    bool m_showIcon = false;
    // Cleared by itself when the menu is destroyed.
    QPointer<QMenu> m_popUpMenu;
    std::unique_ptr<MessageWindow> m_messageWindow;
    NOTIFYICONDATA m_iconData;
};

// The component as forms use it: a right press pops its menu up, a left release is a click
// unless it ends a double click that had a handler.
class TWinTaskbar : public TCustomWinTaskbar {
    Q_OBJECT
    Q_PROPERTY(QString Hint READ Hint WRITE setHint)
    Q_PROPERTY(QIcon Icon READ Icon WRITE setIcon)
    Q_PROPERTY(QMenu* PopUpMenu READ PopUpMenu WRITE setPopUpMenu)
    Q_PROPERTY(bool ShowIcon READ ShowIcon WRITE setShowIcon)
public:
    TWinTaskbar(QObject* owner, Platform& platform);

    using TCustomWinTaskbar::Hint;
    using TCustomWinTaskbar::Icon;
    using TCustomWinTaskbar::OnClick;
    using TCustomWinTaskbar::OnDblClick;
    using TCustomWinTaskbar::PopUpMenu;
    using TCustomWinTaskbar::setHint;
    using TCustomWinTaskbar::setIcon;
    using TCustomWinTaskbar::setPopUpMenu;
    using TCustomWinTaskbar::setShowIcon;
    using TCustomWinTaskbar::ShowIcon;

protected:
    void DblClick() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;

    void Click();
    void ShowPopup(int x, int y);

private:
    bool m_dblClicked = false;
};
