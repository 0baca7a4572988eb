"""The real program under a real Xfce (xfwm4 and xfce4-panel with its status tray), on its own
Xvfb: the panel draws the icon's menu itself, and a right click on the icon shows the program's
menu there, whose entries do what they do in the window's own menu."""

import os
import unittest

from harness.desktop import wait_until
from harness.shells import XfceDesktop
from harness.windows import hide_through_menu, server_time
from harness.zumbeta import ZumbetaTestCase


class XfceTest(ZumbetaTestCase):
    desktop_class = XfceDesktop

    def hidden_to_the_panel(self):
        program, app, window = self.start()
        hide_through_menu(self.desktop, program.pid,
                          *self.a11y.center(self.a11y.find(window, name="Son las:", role="label")))
        wait_until(lambda: not self.a11y.is_showing(window), message="the window to hide")
        wait_until(lambda: "/StatusNotifierItem" in self.desktop.status_items(),
                   message="the icon to reach the panel")
        return program, app, window, self.panel_icon()

    def panel_icon(self):
        """Where the program's icon shows: the panel's only plugin is the status tray, at its left
        end. Found by its picture, not the accessibility tree, which this process would read as it
        first saw it (an earlier program's icon)."""
        icon, empty = (12, 16), (200, 16)
        wait_until(lambda: self.pixel(*icon) != self.pixel(*empty),
                   message="the program's icon in the panel")
        return icon

    def pixel(self, x, y):
        return self.desktop.run(["import", "-window", "root", "-crop", f"1x1+{x}+{y}",
                                 "txt:-"]).stdout.splitlines()[-1].split()[-1]

    def right_click_and_pick(self, icon, *keys):
        before = self.shown_windows()
        self.desktop.click(*icon, button=3)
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
        self.desktop.click(*icon)
        wait_until(lambda: self.a11y.is_showing(window), message="the window to show")

    def active_window(self):
        return self.desktop.run(["xdotool", "getactivewindow"]).stdout.strip()

    def test_second_start_from_a_launcher_brings_a_covered_window_to_the_front(self):
        program, app, window = self.start()
        ours = wait_until(lambda: self.desktop.run(
            ["xdotool", "search", "--onlyvisible", "--pid", str(program.pid), "--name",
             "^Zumbeta$"]).stdout.strip(), timeout=40, message="the main window")
        wait_until(lambda: self.active_window() == ours, message="the window to be active")
        # Another program's window (a copy of another session) takes the front.
        other = self.start_copy_of_another_session()
        wait_until(lambda: self.active_window() not in ("", ours), timeout=40,
                   message="the other window to be active")

        # A launcher stamps the startup id with the moment of the person's click; xfwm4 weighs
        # the request by it and gives the running copy the front.
        startup_id = f"xfce4-panel-{os.getpid()}-test_TIME{server_time(self.desktop)}"
        self.second_start(env={"DESKTOP_STARTUP_ID": startup_id})
        wait_until(lambda: self.active_window() == ours, message="the running copy's window")
        self.assertTrue(other.running())


if __name__ == "__main__":
    unittest.main(verbosity=2)
