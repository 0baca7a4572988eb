#include "platform/linux/WindowActivation.h"

#include "xdg-activation-v1-client-protocol.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <functional>
#include <memory>
#include <qpa/qplatformnativeinterface.h>
#include <utility>
#include <wayland-client.h>
#include <xcb/xcb.h>

namespace {

Q_LOGGING_CATEGORY(lcInstance, "zumbeta.instance")

constexpr qsizetype MaxTokenLength = 255;
// A compositor answers a token request in one round trip; a few more cover a busy one.
constexpr int MaxRoundTrips = 5;

bool isWayland()
{
    // A prefix match, because Qt also has Wayland platform names with a suffix, such as
    // "wayland-egl".
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

// The compositor's xdg_activation_v1, bound on a queue of our own so Qt's dispatching of its
// own queue never sees these objects.
class WaylandActivation {
public:
    explicit WaylandActivation(wl_display* display)
        : m_display(display), m_queue(wl_display_create_queue(display)),
          m_wrapper(static_cast<wl_display*>(wl_proxy_create_wrapper(display)))
    {
        // A new proxy inherits the queue of the one it is made from, so the wrapper moves to the
        // private queue before the registry is requested through it.
        wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(m_wrapper), m_queue);
        m_registry = wl_display_get_registry(m_wrapper);
        // Static because libwayland keeps the pointer to the listener, not a copy.
        static const wl_registry_listener listener{&WaylandActivation::global,
                                                   [](void*, wl_registry*, uint32_t) {}};
        wl_registry_add_listener(m_registry, &listener, this);
        // This round trip delivers the announced globals to global(), so available() has its
        // answer when the constructor returns.
        wl_display_roundtrip_queue(m_display, m_queue);
    }
    ~WaylandActivation()
    {
        // The proxies go before the queue they are attached to. The display is Qt's and is left
        // open.
        if (m_activation)
            xdg_activation_v1_destroy(m_activation);
        wl_registry_destroy(m_registry);
        wl_proxy_wrapper_destroy(m_wrapper);
        wl_event_queue_destroy(m_queue);
    }
    WaylandActivation(const WaylandActivation&) = delete;
    WaylandActivation& operator=(const WaylandActivation&) = delete;

    // Must be true before ownToken() or activate() is called, as both use m_activation unchecked.
    bool available() const { return m_activation != nullptr; }

    // A token of the program's own for the surface; empty when none came.
    QByteArray ownToken(wl_surface* surface)
    {
        xdg_activation_token_v1* request = xdg_activation_v1_get_activation_token(m_activation);
        static const xdg_activation_token_v1_listener listener{
            [](void* data, xdg_activation_token_v1*, const char* token) {
                *static_cast<QByteArray*>(data) = token;
            }};
        // The listener writes into this local through its data pointer, so the request is
        // destroyed before the function returns.
        QByteArray token;
        xdg_activation_token_v1_add_listener(request, &listener, &token);
        // The surface and the app id describe who is asking and have to be set before the commit.
        xdg_activation_token_v1_set_surface(request, surface);
        xdg_activation_token_v1_set_app_id(request,
                                           QGuiApplication::desktopFileName().toUtf8().constData());
        xdg_activation_token_v1_commit(request);
        // Stops once the token is there, and gives up on a connection error or after five round
        // trips.
        for (int trip = 0; token.isEmpty() && trip < MaxRoundTrips; ++trip) {
            if (wl_display_roundtrip_queue(m_display, m_queue) < 0)
                break;
        }
        xdg_activation_token_v1_destroy(request);
        return token;
    }

    void activate(const QByteArray& token, wl_surface* surface)
    {
        xdg_activation_v1_activate(m_activation, token.constData(), surface);
        // The request has no reply to wait for, so it is flushed now instead of staying in the
        // buffer until something else sends it.
        wl_display_flush(m_display);
    }

private:
    static void global(void* data, wl_registry* registry, uint32_t name, const char* interface,
                       uint32_t)
    {
        auto* self = static_cast<WaylandActivation*>(data);
        // The first match is kept. It is bound as version 1, which every compositor that offers
        // the interface supports.
        if (!self->m_activation && qstrcmp(interface, xdg_activation_v1_interface.name) == 0)
            self->m_activation = static_cast<xdg_activation_v1*>(
                wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1));
    }

    wl_display* m_display;
    wl_event_queue* m_queue;
    wl_display* m_wrapper;
    wl_registry* m_registry = nullptr;
    xdg_activation_v1* m_activation = nullptr;
};

wl_display* waylandDisplay()
{
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    return native ? static_cast<wl_display*>(
                        native->nativeResourceForIntegration(QByteArrayLiteral("wl_display")))
                  : nullptr;
}

// An action waiting for the compositor's answer to a sync. The compositor answers the requests
// sent before first, and on Qt's own queue, so Qt has handled those answers by then (the token of
// an activation it asked for, and the activation it sends with it).
struct PendingAction {
    QPointer<QObject> context;
    std::function<void()> action;

    static void done(void* data, wl_callback* callback, uint32_t)
    {
        wl_callback_destroy(callback);
        const std::unique_ptr<PendingAction> pending(static_cast<PendingAction*>(data));
        // Run from the event loop, not from within Qt's dispatching of Wayland events.
        if (pending->context)
            QMetaObject::invokeMethod(pending->context, std::move(pending->action),
                                      Qt::QueuedConnection);
    }
};

// Logs a failed request the first time it fails; the next second start would only repeat it.
void warnOnce(bool& told, const char* message)
{
    if (!std::exchange(told, true))
        qCWarning(lcInstance, "%s", message);
}

void activateOnWayland(QWidget& window, const QString& token)
{
    QWindow* handle = window.windowHandle();
    wl_display* display = waylandDisplay();
    auto* surface = display && handle
                        ? static_cast<wl_surface*>(
                              QGuiApplication::platformNativeInterface()->nativeResourceForWindow(
                                  QByteArrayLiteral("surface"), handle))
                        : nullptr;
    if (!surface) {
        static bool told = false;
        warnOnce(told, "the window has no Wayland surface: a second start cannot bring it to "
                       "the front");
        return;
    }
    WaylandActivation activation(display);
    if (!activation.available()) {
        static bool told = false;
        warnOnce(told, "the compositor offers no window activation (xdg-activation): a second "
                       "start cannot bring the window to the front");
        return;
    }
    const QByteArray used = token.isEmpty() ? activation.ownToken(surface) : token.toLatin1();
    if (used.isEmpty()) {
        static bool told = false;
        warnOnce(told, "the compositor gave no activation token: a second start cannot bring "
                       "the window to the front");
        return;
    }
    activation.activate(used, surface);
}

// Runs the action once the window is exposed: a window just shown is mapped a moment later.
class OnExposed final : public QObject {
public:
    OnExposed(QWindow& window, std::function<void()> action)
        : QObject(&window), m_action(std::move(action))
    {
        window.installEventFilter(this);
        QTimer::singleShot(ExposeWaitMs, this, [this] {
            static bool told = false;
            warnOnce(told, "the shown window was not mapped in time: a second start cannot "
                           "bring it to the front");
            deleteLater();
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // An expose event also comes when a window stops being exposed, so the state is checked as
        // well.
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
            // deleteLater() takes effect only later, so the filter is removed first to keep a
            // second expose event from running the action again.
            watched->removeEventFilter(this);
            deleteLater();
            m_action();
        }
        return false;
    }

private:
    static constexpr int ExposeWaitMs = 5000;
    std::function<void()> m_action;
};

void whenMapped(QWidget& window, WindowActivation::Surface surface, std::function<void()> action)
{
    QWindow* handle = window.windowHandle();
    if (!handle || WindowActivation::asksAtOnce(surface, handle->isExposed()))
        action();
    else
        new OnExposed(*handle, std::move(action));
}

// The time a launcher put in the startup id ("..._TIME<n>"), which X11 window managers weigh a
// request to activate by; 0 when it carries none.
xcb_timestamp_t startupTime(const QString& startupId)
{
    // The number has to end the id: "app_TIME1234" gives 1234, "app_TIME1234x" gives 0.
    static const QRegularExpression time(QStringLiteral("_TIME([0-9]+)$"));
    const QRegularExpressionMatch match = time.match(startupId);
    // A number above 4294967295 does not fit and toUInt() gives 0, the same as no time at all.
    return match.hasMatch() ? match.captured(1).toUInt() : 0;
}

// The X server's time now, from Qt's zero-length change of a property and its notification.
xcb_timestamp_t serverTime(QPlatformNativeInterface& native, QScreen* screen)
{
    return static_cast<xcb_timestamp_t>(reinterpret_cast<quintptr>(
        native.nativeResourceForScreen(QByteArrayLiteral("gettimestamp"), screen)));
}

void activateOnX11(QWidget& window, const QString& startupId)
{
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    QScreen* screen = window.screen();
    if (!native || !screen)
        return;
    // A second start is the person's request, made after their last click elsewhere: Qt would
    // stamp it with the last event it saw, older than that click, and the window manager would
    // refuse it (mutter then leaves a minimised window minimised). Without a launcher's time the
    // server's own is the moment of the request.
    xcb_timestamp_t time = startupTime(startupId);
    if (!time)
        time = serverTime(*native, screen);
    // Qt hands its functions out untyped; it keeps a time older than one it saw since.
    using SetTime = void (*)(QScreen*, xcb_timestamp_t);
    int set = 0;
    for (const char* name : {"setapptime", "setappusertime"}) {
        if (QPlatformNativeInterface::NativeResourceForScreenFunction function =
                native->nativeResourceFunctionForScreen(name)) {
            reinterpret_cast<SetTime>(reinterpret_cast<void*>(function))(screen, time);
            ++set;
        }
    }
    if (!time || set == 0) {
        static bool told = false;
        warnOnce(told, "Qt gave no X server time for the activation request: the window "
                       "manager may refuse to bring the window to the front");
    }
    // Qt sends _NET_ACTIVE_WINDOW with that time, once the window is mapped again.
    window.activateWindow();
}

} // namespace

namespace WindowActivation {

QString launcherToken()
{
    // The first well-formed value wins; a malformed one is passed over as if it were not set.
    for (const char* variable : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
        const QString token = qEnvironmentVariable(variable);
        if (isWellFormed(token))
            return token;
    }
    return {};
}

bool isWellFormed(const QString& token)
{
    if (token.isEmpty() || token.size() > MaxTokenLength)
        return false;
    // Both bounds are exclusive, so 0x21 to 0x7e pass while the space and DEL do not.
    return std::all_of(token.cbegin(), token.cend(),
                       [](QChar c) { return c.unicode() > 0x20 && c.unicode() < 0x7f; });
}

bool asksAtOnce(Surface surface, bool exposed)
{
    return surface == Surface::Mapped || exposed;
}

void activate(QWidget& window, const QString& token, Surface surface)
{
    if (isWayland())
        whenMapped(window, surface, [&window, token] { activateOnWayland(window, token); });
    else if (QGuiApplication::platformName() == QLatin1String("xcb"))
        activateOnX11(window, token);
}

void afterPendingRequests(QObject& context, std::function<void()> action)
{
    wl_display* display = isWayland() ? waylandDisplay() : nullptr;
    if (!display) {
        action();
        return;
    }
    wl_callback* sync = wl_display_sync(display);
    if (!sync) {
        static bool told = false;
        warnOnce(told, "the compositor took no sync request: the window changes at once");
        action();
        return;
    }
    static const wl_callback_listener listener{&PendingAction::done};
    wl_callback_add_listener(sync, &listener, new PendingAction{&context, std::move(action)});
    wl_display_flush(display);
}

} // namespace WindowActivation
