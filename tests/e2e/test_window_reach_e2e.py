"""The main window never ends out of reach: closed by the window manager, found by a second start,
left behind by a tray host that went away, or minimised when the alarm goes off. Real program on
Xvfb; the tray host is trayer."""

import time
import unittest

from harness import tray
from harness.desktop import Desktop, wait_until
from harness.system_bus import MockLogind
from harness.windows import close_window, hide_through_menu, main_window, urgent
from harness.zumbeta import ZumbetaTestCase, sanitizer_reports


class WithTrayHostTest(ZumbetaTestCase):
    tray = True

    def start_hidden(self):
        program, _, window = self.start()
        x_window = main_window(self.desktop, program.pid)
        point = self.a11y.center(self.a11y.find(window, name="Son las:", role="label"))
        hide_through_menu(self.desktop, program.pid, *point)
        tray.wait_for_icon(self.desktop, "zumbeta")
        self.assertEqual("IsUnMapped", tray.map_state(self.desktop, x_window.id))
        return program, x_window

    def assert_shown(self, x_window, timeout=10.0):
        wait_until(lambda: tray.map_state(self.desktop, x_window.id) == "IsViewable",
                   timeout=timeout, message="the window to show")

    def test_window_manager_close_hides_to_the_tray(self):
        program, _, _ = self.start()
        x_window = main_window(self.desktop, program.pid)
        time.sleep(1.5)  # a close sent right after mapping can be missed
        close_window(self.desktop, x_window.id)
        tray.wait_for_icon(self.desktop, "zumbeta")
        wait_until(lambda: tray.map_state(self.desktop, x_window.id) == "IsUnMapped",
                   message="the window to hide")
        self.assertTrue(program.running())
        # Read again once the hiding has settled: the panel may have moved the icon meanwhile.
        self.desktop.click(*tray.wait_for_icon(self.desktop, "zumbeta").center())
        self.assert_shown(x_window)
        tray.wait_for_no_icon(self.desktop)

    def test_second_start_shows_the_window_hidden_in_the_tray(self):
        first, x_window = self.start_hidden()
        second = self.start_program()
        self.assertEqual(0, second.wait(timeout=15))
        self.assert_shown(x_window)
        tray.wait_for_no_icon(self.desktop)
        self.assertTrue(first.running())

    def test_tray_host_gone_while_hidden_gives_the_window_back(self):
        program, x_window = self.start_hidden()
        self.addCleanup(self.desktop.start_tray_host)
        self.desktop.stop_tray_host()
        # Within one clock tick (4 s), with time to spare for a loaded machine.
        self.assert_shown(x_window, timeout=8)
        self.assertIn("Iconic", tray.x_property(self.desktop, x_window.id, "WM_HINTS"))
        self.assertTrue(program.running())


class WithoutTrayHostTest(unittest.TestCase):
    """Read through X alone: the accessibility bus of this process belongs to the other class."""

    def setUp(self):
        self.logind = self.enterContext(MockLogind())
        self.desktop = self.enterContext(Desktop(tray=False, extra_env=self.logind.env))

    def start(self, args=(), wall_clock=None):
        program = self.desktop.start_zumbeta(args, wall_clock=wall_clock)
        self.addCleanup(lambda: self.assertEqual([], sanitizer_reports(program)))
        self.addCleanup(program.stop)
        return program, main_window(self.desktop, program.pid)

    def iconic(self, x_window):
        return "Iconic" in tray.x_property(self.desktop, x_window.id, "WM_HINTS")

    def test_window_manager_close_minimises(self):
        program, x_window = self.start()
        time.sleep(1.5)  # a close sent right after mapping can be missed
        close_window(self.desktop, x_window.id)
        wait_until(lambda: self.iconic(x_window), message="the request to minimise")
        self.assertEqual("IsViewable", tray.map_state(self.desktop, x_window.id))
        time.sleep(1)
        self.assertTrue(program.running())

    def test_minimised_window_asks_for_attention_at_firing(self):
        # The shutdown timer of one minute fires at 10:51 and asks the mock logind.
        program, x_window = self.start(["1"], wall_clock="2026-12-15 10:50:30")
        hide_through_menu(self.desktop, program.pid, x_window.x + 10, x_window.y + 50)
        wait_until(lambda: self.iconic(x_window), message="the request to minimise")
        self.assertFalse(urgent(self.desktop, x_window.id))
        self.desktop.set_wall_clock(program, "2026-12-15 10:50:58")
        wait_until(lambda: any(call[0] == "PowerOff" for call in self.logind.calls()), timeout=20,
                   message="the alarm to fire")
        wait_until(lambda: urgent(self.desktop, x_window.id), timeout=5,
                   message="the window to ask for attention")


if __name__ == "__main__":
    unittest.main()
