"""The real program under GNOME Shell 43 on Wayland, headless: started again from a launcher
while its window is minimised or covered, it comes back focused. The launcher is a GTK 3 program
whose launch context gets the startup id mutter issues, which its xdg-activation accepts."""

import unittest

from harness.activation import SecondStartCases
from harness.wayland_shells import GnomeWaylandDesktop
from harness.zumbeta import ZumbetaTestCase


class GnomeWaylandTest(SecondStartCases, ZumbetaTestCase):
    desktop_class = GnomeWaylandDesktop

    def window_of(self, title):
        return next((w for w in self.desktop.windows().values() if w.get("title") == title),
                    None)

    def focused(self, title):
        window = self.window_of(title)
        return bool(window) and window["has-focus"] and not window["is-hidden"]

    def minimised(self, title):
        window = self.window_of(title)
        return bool(window) and window["is-hidden"]

    def minimise_focused_window(self):
        # GNOME's key for it, Super+H.
        self.desktop.press_keys("Super_L", "h")

    def launch_from(self, launcher):
        self.desktop.press_keys("Return")

    def test_minimised_window_comes_back_with_the_launchers_token(self):
        self.assert_comes_back_from_launcher(minimised=True)

    def test_covered_window_comes_back_with_the_launchers_token(self):
        self.assert_comes_back_from_launcher(minimised=False)


if __name__ == "__main__":
    unittest.main(verbosity=2)
