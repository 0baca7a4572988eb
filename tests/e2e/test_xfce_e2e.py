"""The real program under a real Xfce (xfwm4 and xfce4-panel with its status tray), on its own
Xvfb: a left click on the icon answers a looping alarm and brings the window back; the icon
exports no menu, so a right click shows the panel's own."""

import os
import re
import unittest

import dbus

from harness.desktop import wait_until
from harness.shells import XfceDesktop
from harness.status_notifier import StatusNotifierItem
from harness.windows import active_window, hide_through_menu, program_windows, server_time
from harness.zumbeta import ZumbetaTestCase


class XfceTest(ZumbetaTestCase):
    desktop_class = XfceDesktop

    def hidden_to_the_panel(self, wall_clock=None, arm=False):
        program, app, window = self.start(wall_clock=wall_clock)
        armed = None
        if arm:
            armed = self.set_alarm_time(app, window, "7", "5", arm=True)
            wait_until(lambda: self.a11y.is_checked(armed), message="the alarm to be armed")
        hide_through_menu(self.desktop, program.pid,
                          *self.a11y.center(self.a11y.find(window, name="Son las:", role="label")))
        wait_until(lambda: not self.a11y.is_showing(window), message="the window to hide")
        wait_until(lambda: "/StatusNotifierItem" in self.desktop.status_items(),
                   message="the icon to reach the panel")
        return program, window, armed, self.panel_icon()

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

    def icon_picture(self, icon):
        """The pixels of the icon's place in the panel."""
        x, y = icon
        return self.desktop.screen_area(x - 8, y - 8, 16, 16)

    def shown_windows(self):
        """The top-level windows on screen; a menu is one of them while it shows."""
        return set(self.desktop.search_windows("--onlyvisible", "--maxdepth", "1", "--name", ""))

    def test_right_click_on_the_icon_shows_the_panels_own_menu(self):
        program, window, _, icon = self.hidden_to_the_panel()
        # The icon exports no menu, so the panel shows its own, as for any icon without one.
        service = re.search(r'string "([^"@/]+)', self.desktop.status_items())[1]
        bus = dbus.bus.BusConnection(self.desktop.env["DBUS_SESSION_BUS_ADDRESS"])
        self.addCleanup(bus.close)
        self.assertEqual("/NO_DBUSMENU", StatusNotifierItem(bus, service).menu_path())
        ours = program_windows(self.desktop, program.pid)
        before = self.shown_windows()
        self.desktop.click(*icon, button=3)
        menu = wait_until(lambda: next(iter(self.shown_windows() - before), None),
                          message="the panel's menu")
        self.assertNotIn(menu, ours, "drawn by the panel")
        self.desktop.key("Escape")
        wait_until(lambda: menu not in self.shown_windows(), message="the panel's menu to close")
        self.assertTrue(program.running())
        self.assertFalse(self.a11y.is_showing(window))

    def test_left_click_on_the_blinking_icon_answers_the_alarm_and_brings_the_window_back(self):
        program, window, armed, icon = self.hidden_to_the_panel("2026-12-15 07:00:00", arm=True)
        still = self.icon_picture(icon)
        self.desktop.set_wall_clock(program, "2026-12-15 07:04:58")
        wait_until(lambda: self.icon_picture(icon) != still, timeout=20, interval=0.1,
                   message="the icon to blink")
        self.assertTrue(self.a11y.is_checked(armed), "still looping")
        self.desktop.click(*icon)
        wait_until(lambda: self.a11y.is_showing(window), message="the window to show")
        wait_until(lambda: not self.a11y.is_checked(armed), message="the alarm to be answered")

    def active_window(self):
        return active_window(self.desktop)

    def test_second_start_from_a_launcher_brings_a_covered_window_to_the_front(self):
        program, app, window = self.start()
        ours = wait_until(lambda: self.desktop.search_windows(
            "--onlyvisible", "--pid", str(program.pid), "--name", "^Zumbeta$"), timeout=40,
            message="the main window")[0]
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
