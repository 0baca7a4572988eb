"""The real program under GNOME Shell 43 or 48 on Wayland, headless: started again from a
launcher while its window is minimised or covered, it comes back focused. The launcher is a GTK 3
program whose launch context gets the startup id mutter issues, which its xdg-activation
accepts. With no tray there, the window's menu minimises the window, and it stays minimised."""

import time
import unittest

from harness.activation import SecondStartCases
from harness.desktop import wait_until
from harness.wayland import activation_request
from harness.wayland_shells import GnomeWaylandDesktop
from harness.zumbeta import ZumbetaTestCase

# Long enough for a compositor's answer to what the program asked before the window minimised.
_SETTLING = 1.0


class GnomeWaylandTest(SecondStartCases, ZumbetaTestCase):
    desktop_class = GnomeWaylandDesktop

    def launch_from(self, launcher):
        self.desktop.press_keys("Return")

    def minimise(self, app):
        if self.desktop.shell_major < 48:
            self.desktop.press_keys("Super_L", "h")  # GNOME's key for it
        else:
            # GNOME Shell 48 on a loaded machine can leave that key unheeded for a new window for
            # good, passing it on to the window; the window's own menu minimises it too.
            self.minimise_from_window_menu(app)

    def minimise_from_window_menu(self, app):
        """The window's menu by the keyboard, and its first entry."""
        self.desktop.press_keys("Menu")
        self.a11y.find(app, name="Minimizar a la barra de notificación", showing=True)
        self.desktop.press_keys("Down")
        self.desktop.press_keys("Return")

    def test_window_menu_minimises_the_window_for_good(self):
        """As the menu closes Qt gives the focus back to the window with an activation whose
        token mutter sends a moment later; asked to minimise before that activation, mutter 43
        restored the window at it, or minimised it for an instant."""
        program, app, _ = self.start(env={"WAYLAND_DEBUG": "client"})
        wait_until(lambda: self.desktop.focused("Zumbeta"), timeout=40,
                   message="the new window's focus")
        self.minimise_from_window_menu(app)
        wait_until(lambda: self.desktop.minimised("Zumbeta"), message="the window to minimise")
        time.sleep(_SETTLING)
        self.assertTrue(self.desktop.minimised("Zumbeta"), "the window came back at once")
        trace = program.output()
        self.assertIsNone(activation_request().search(trace, trace.rindex("set_minimized(")),
                          "the program asked to activate the window after minimising it")


if __name__ == "__main__":
    unittest.main(verbosity=2)
