"""The notification area as KDE Plasma and most Wayland panels offer it: a StatusNotifierItem over
D-Bus. A watcher and host of the tests' own stand in for the panel; the real program on Xvfb."""

import time
import unittest

from harness.desktop import wait_until
from harness.status_notifier import StatusNotifierItem, StatusNotifierWatcher
from harness.windows import hide_through_menu, main_window, program_windows, \
    wait_for_menu_to_close, window_icons
from harness.zumbeta import ZumbetaTestCase


class StatusNotifierTest(ZumbetaTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.watcher = cls.enterClassContext(StatusNotifierWatcher(cls.desktop))

    def hide(self, program, window):
        hide_through_menu(self.desktop, program.pid,
                          *self.a11y.center(self.a11y.find(window, name="Son las:", role="label")))
        wait_until(lambda: not self.a11y.is_showing(window), message="the window to hide")
        return StatusNotifierItem(self.watcher.bus, self.watcher.wait_for_item())

    def test_hidden_window_is_an_item_like_the_window(self):
        program, app, window = self.start()
        x_window = main_window(self.desktop, program.pid)
        self.assertEqual([], self.watcher.items(), "no item while the window shows")

        item = self.hide(program, window)
        self.assertEqual("Zumbeta", item.title())
        self.assertEqual("Zumbeta", item.tooltip_title())
        window_pixmaps = window_icons(self.desktop, x_window.id)
        item_pixmaps = item.pixmaps()
        # 64 pixels for a panel on a screen scaled 2×.
        for size in ((16, 16), (32, 32), (64, 64)):
            self.assertIn(size, item_pixmaps)
            self.assertEqual(window_pixmaps[size], item_pixmaps[size], f"the {size} picture")

        # No menu for the panel to draw: application-indicator hosts (GNOME's AppIndicator
        # extension) open one on a plain click instead of activating the item, and that click
        # must answer the alarm. The panel's context-menu request opens the program's own menu.
        self.assertEqual("/NO_DBUSMENU", item.menu_path())
        self.assertFalse(item.is_menu())
        before = program_windows(self.desktop, program.pid, visible=True)
        item.context_menu(600, 20)
        menu = wait_until(
            lambda: next(iter(program_windows(self.desktop, program.pid, visible=True) - before),
                         None), message="the program's menu")
        self.desktop.key("Escape")
        wait_for_menu_to_close(self.desktop, program.pid, menu)

        # Activate shows the window, and the item goes away.
        item.activate(600, 20)
        wait_until(lambda: self.a11y.is_showing(window), message="the window to show")
        self.watcher.wait_for_no_item()

    def test_unanswered_alarm_blinks_and_activate_answers_it(self):
        program, app, window = self.start(wall_clock="2026-12-15 07:00:00")
        x_window = main_window(self.desktop, program.pid)
        still = window_icons(self.desktop, x_window.id)[(32, 32)]
        self.set_alarm_time(app, window, "7", "5")
        armed = self.a11y.find(window, name="Chequear para activar")
        self.a11y.do_action(armed, "Toggle")  # looping, the default
        wait_until(lambda: self.a11y.is_checked(armed), message="the alarm to be armed")
        item = self.hide(program, window)
        self.assertEqual(still, item.pixmaps()[(32, 32)])

        self.desktop.set_wall_clock(program, "2026-12-15 07:04:58")
        wait_until(lambda: item.pixmaps()[(32, 32)] != still, timeout=20, interval=0.1,
                   message="the item's icon to blink")
        seen = []
        for _ in range(12):
            picture = item.pixmaps()[(32, 32)]
            if not seen or seen[-1] != picture:
                seen.append(picture)
            time.sleep(0.15)
        self.assertGreaterEqual(len(seen), 3, "the icon alternates")
        self.assertEqual(2, len(set(seen)), "between two pictures")
        self.assertIn(still, seen)

        self.assertTrue(self.a11y.is_checked(armed), "still looping")
        item.activate(600, 20)
        wait_until(lambda: self.a11y.is_showing(window), message="the window to show")
        self.watcher.wait_for_no_item()
        self.assertFalse(self.a11y.is_checked(armed), "Activate answers the alarm")


if __name__ == "__main__":
    unittest.main()
