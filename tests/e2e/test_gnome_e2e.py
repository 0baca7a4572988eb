"""The real program under the real GNOME Shell (43 and 48) on X11 with its AppIndicator extension,
the way Ubuntu's default desktop shows tray icons: the click the extension activates an icon
with (a plain click with 43's, a double click with 48's) on the blinking icon in the top bar
answers the looping alarm and brings the window back."""

import unittest

from harness.desktop import wait_until
from harness.gnome import GnomeDesktop
from harness.windows import hide_through_menu, main_window
from harness import tray
from harness.zumbeta import ZumbetaTestCase


class GnomeAppIndicatorTest(ZumbetaTestCase):
    desktop_class = GnomeDesktop

    def test_activating_the_blinking_icon_answers_the_alarm_and_brings_the_window_back(self):
        program, app, window = self.start(wall_clock="2026-12-15 07:00:00")
        x_window = main_window(self.desktop, program.pid)
        armed = self.set_alarm_time(app, window, "7", "5", arm=True)  # looping, the default
        wait_until(lambda: self.a11y.is_checked(armed), message="the alarm to be armed")

        without_icon = self.desktop.top_bar()
        hide_through_menu(self.desktop, program.pid,
                          *self.a11y.center(self.a11y.find(window, name="Son las:", role="label")))
        wait_until(lambda: not self.a11y.is_showing(window), message="the window to hide")
        icon = self.desktop.wait_for_new_top_bar_icon(without_icon)
        still = self.desktop.top_bar()

        self.desktop.set_wall_clock(program, "2026-12-15 07:04:58")
        wait_until(lambda: self.desktop.top_bar_change(still), timeout=20, interval=0.1,
                   message="the icon to blink")
        self.assertTrue(self.a11y.is_checked(armed), "still looping")

        self.desktop.activate_icon(*icon)
        wait_until(lambda: self.a11y.is_showing(window), message="the window to show")
        self.assertEqual("IsViewable", tray.map_state(self.desktop, x_window.id))
        wait_until(lambda: not self.a11y.is_checked(armed), message="the alarm to be answered")
        wait_until(lambda: not self.desktop.top_bar_change(without_icon),
                   message="the icon to leave the top bar")


if __name__ == "__main__":
    unittest.main(verbosity=2)
