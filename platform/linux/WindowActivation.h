#pragma once

#include <QString>
#include <functional>

class QObject;
class QWidget;

// Brings a window of the program to the front for a person who asked for it elsewhere (a second
// start from a launcher). Wayland lets a program take the focus only with an activation token
// (xdg-activation) and X11 window managers weigh a request by its time, which a launcher hands
// the program it starts; the second copy hands it on to the running one.
namespace WindowActivation {

// What the launcher gave this process: XDG_ACTIVATION_TOKEN on Wayland, DESKTOP_STARTUP_ID on
// X11; empty when started otherwise. Read before Qt starts, which takes the X11 one for itself.
QString launcherToken();

// Whether a token could have come from a launcher: visible ASCII only, of a bounded length.
bool isWellFormed(const QString& token);

// Whether the window's surface was on the screen before it was asked back (shown, minimised or
// covered) or has just been shown from hidden.
enum class Surface { Mapped, JustShown };

// Whether to ask the compositor now rather than once the window is exposed. A minimised or
// covered window may never be exposed again until it is activated; only a window just shown must
// wait, as a compositor activates a mapped surface only.
bool asksAtOnce(Surface surface, bool exposed);

// Asks the window system to activate the window with the launcher's token. Without one a Wayland
// compositor is asked all the same, with a token of the program's own (one that gives no focus
// to it marks the window as wanting attention), and an X11 window manager with the server's time.
void activate(QWidget& window, const QString& token, Surface surface);

// Runs `action` once the window system has answered every request the program made before, while
// `context` lives. Qt gives the focus back to a window as its menu closes, which on Wayland is an
// activation with a token the compositor sends a moment later; a change to the window asked for
// in between would come before that activation. Elsewhere it runs at once.
void afterPendingRequests(QObject& context, std::function<void()> action);

} // namespace WindowActivation
