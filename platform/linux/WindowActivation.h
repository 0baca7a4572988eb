#pragma once

#include <QString>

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

// Asks the window system to activate the window with the launcher's token. Without one a Wayland
// compositor is asked all the same, with a token of the program's own, and then marks the window
// as wanting attention. A window just shown is activated once it is mapped; one shown all along
// at once, also when covered (its frame callbacks stop, so Qt counts it as not exposed).
void activate(QWidget& window, const QString& token, bool justShown);

} // namespace WindowActivation
