"""The real program under a real Xfce (xfwm4 and xfce4-panel with its status tray), on its own
Xvfb: the panel draws the icon's menu itself, and a right click on the icon shows the program's
menu there, whose entries do what they do in the window's own menu."""

import unittest

from harness.desktop import wait_until
from harness.shells import XfceDesktop
from harness.windows import hide_through_menu
from harness.zumbeta import ZumbetaTestCase


class XfceTest(ZumbetaTestCase):
    desktop_class = XfceDesktop

    def hidden_to_the_panel(self):
        program, app, window = self.start()
        hide_through_menu(self.desktop, program.pid,
                          *self.a11y.center(self.a11y.find(window, name="Son las:", role="label")))
        wait_until(lambda: not self.a11y.is_showing(window), message="the window to hide")
        self.panel = next(a for a in self.a11y.applications() if a.name == "xfce4-panel")
        # The status tray's only button is the program's icon.
        icon = self.a11y.find(self.panel, role="push button", showing=True, timeout=20)
        return program, app, window, icon

    def right_click_and_pick(self, icon, *keys):
        before = self.shown_windows()
        self.desktop.click(*self.a11y.center(icon), button=3)
        menu = wait_until(lambda: next(iter(self.shown_windows() - before), None),
                          message="the panel's menu")
        self.desktop.key(*keys)
        wait_until(lambda: menu not in self.shown_windows(), message="the panel's menu to close")

    def shown_windows(self):
        """The top-level windows on screen; a menu is one of them while it shows."""
        return set(self.desktop.run(["xdotool", "search", "--onlyvisible", "--maxdepth", "1",
                                     "--name", ""]).stdout.split())

    def test_right_click_on_the_icon_shows_the_programs_menu(self):
        program, app, window, icon = self.hidden_to_the_panel()
        # The first entry hides a shown window; the window is hidden, so it stays so.
        self.right_click_and_pick(icon, "Down", "Return")
        self.assertTrue(program.running())
        # The last entry, "Salir", ends the program; a panel's own menu would end nothing.
        self.right_click_and_pick(icon, "Up", "Return")
        self.assertEqual(0, program.wait(timeout=15), "Salir from the panel's menu")

    def test_left_click_on_the_icon_brings_the_window_back(self):
        program, app, window, icon = self.hidden_to_the_panel()
        self.desktop.click(*self.a11y.center(icon))
        wait_until(lambda: self.a11y.is_showing(window), message="the window to show")


if __name__ == "__main__":
    unittest.main(verbosity=2)
