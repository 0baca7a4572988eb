"""The real program under GNOME Shell 43 or 48 on Wayland, headless: started again from a
launcher while its window is minimised or covered, it comes back focused. The launcher is a GTK 3
program whose launch context gets the startup id mutter issues, which its xdg-activation
accepts."""

import unittest

from harness.activation import SecondStartCases
from harness.wayland_shells import GnomeWaylandDesktop
from harness.zumbeta import ZumbetaTestCase


class GnomeWaylandTest(SecondStartCases, ZumbetaTestCase):
    desktop_class = GnomeWaylandDesktop

    def launch_from(self, launcher):
        self.desktop.press_keys("Return")

    def minimise(self, app):
        if self.desktop.shell_major < 48:
            self.desktop.press_keys("Super_L", "h")  # GNOME's key for it
            return
        # GNOME Shell 48 on a loaded machine can leave that key unheeded for a new window for
        # good, passing it on to the window; the window's own menu, by the keyboard, minimises
        # it where there is no tray (its first entry).
        self.desktop.press_keys("Menu")
        self.a11y.find(app, name="Minimizar a la barra de notificación", showing=True)
        self.desktop.press_keys("Down")
        self.desktop.press_keys("Return")


if __name__ == "__main__":
    unittest.main(verbosity=2)
