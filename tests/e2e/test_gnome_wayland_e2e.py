"""The real program under GNOME Shell 43 on Wayland, headless: started again from a launcher
while its window is minimised or covered, it comes back focused. The launcher is a GTK 3 program
whose launch context gets the startup id mutter issues, which its xdg-activation accepts."""

import unittest

from harness.activation import SecondStartCases
from harness.wayland_shells import GnomeWaylandDesktop
from harness.zumbeta import ZumbetaTestCase


class GnomeWaylandTest(SecondStartCases, ZumbetaTestCase):
    desktop_class = GnomeWaylandDesktop

    def launch_from(self, launcher):
        self.desktop.press_keys("Return")


if __name__ == "__main__":
    unittest.main(verbosity=2)
