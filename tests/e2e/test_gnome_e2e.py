"""The real program under the real GNOME Shell (43 and 48) on X11 with its AppIndicator extension,
the way Ubuntu's default desktop shows tray icons: the click the extension activates an icon
with (a plain click with 43's, a double click with 48's) on the blinking icon in the top bar
answers the looping alarm and brings the window back. Started again from a launcher (one like a
terminal, which hands on no startup id, and one that does) after a click in it, the program
brings its minimised window back, shown and active: mutter refuses an activation stamped before
the person's last click."""

import unittest

from harness.activation import launched, start_launcher
from harness.desktop import wait_until
from harness.gnome import GnomeDesktop
from harness.processes import alive, stop_pid
from harness.windows import active_window, hide_through_menu, main_window, minimised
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

    def active_window_name(self):
        return self.desktop.run(["xdotool", "getactivewindow", "getwindowname"]).stdout.strip()

    def test_second_start_from_a_launcher_brings_the_minimised_window_back(self):
        program, _, _ = self.start()
        ours = str(int(main_window(self.desktop, program.pid).id, 16))
        wait_until(lambda: active_window(self.desktop) == ours, timeout=40,
                   message="the new window to be active")
        for startup_notify in (False, True):
            with self.subTest(startup_id=startup_notify):
                # As a taskbar asks for it (ICCCM's iconify request).
                self.desktop.run(["xdotool", "windowminimize", ours], check=True)
                wait_until(lambda: minimised(self.desktop, ours), message="the window to minimise")
                launcher = start_launcher(self.desktop, startup_notify)
                self.addCleanup(launcher.stop)
                wait_until(lambda: self.desktop.search_windows(
                    "--onlyvisible", "--name", "^Launcher$"), timeout=30,
                    message="the launcher's window")
                # The person's click in the launcher, then the key that starts the program:
                # mutter weighs the activation against that click.
                self.desktop.click(640, 400)
                wait_until(lambda: self.active_window_name() == "Launcher", timeout=30,
                           message="the launcher to be active")
                self.desktop.key("Return")
                startup_id, pid = launched(launcher)
                self.addCleanup(stop_pid, int(pid))
                if startup_notify:
                    self.assertRegex(startup_id, r"_TIME[1-9][0-9]*$", "the click's time")
                else:
                    self.assertEqual("none", startup_id)
                wait_until(lambda: not alive(int(pid)), timeout=30,
                           message="the later copy to end")
                wait_until(lambda: active_window(self.desktop) == ours, timeout=20,
                           message="the window to come back active")
                self.assertFalse(minimised(self.desktop, ours))
                self.assertEqual("IsViewable", tray.map_state(self.desktop, hex(int(ours))))
                launcher.stop()


if __name__ == "__main__":
    unittest.main(verbosity=2)
