"""Races of the real program: many copies started at once, a second start at the awkward moments
(an alarm looping, a dialog open, the first copy ending), and the shutdown timer across midnight.

ZUMBETA_RACE_ROUNDS sets how often twenty copies are started at once (20 by default, about a
minute here; fewer for a quick look).
"""

import os
import subprocess
import time
import unittest

from harness.desktop import wait_until
from harness.zumbeta import ZumbetaTestCase, sanitizer_reports

COPIES = 20
ROUNDS = int(os.environ.get("ZUMBETA_RACE_ROUNDS", "20"))


# One class: pyatspi stays bound to the first accessibility bus of the process.
class RaceTest(ZumbetaTestCase):
    def main_windows(self):
        """The program's mapped main windows on the X server."""
        return self.desktop.search_windows("--onlyvisible", "--name", "^Zumbeta$")

    def assert_gives_way(self, copy):
        """A later copy exits 0, cleanly, without a window."""
        self.assertEqual(0, copy.wait(timeout=30), copy.output())
        self.assertEqual([], sanitizer_reports(copy))

    def test_twenty_copies_at_once_leave_exactly_one(self):
        for round_number in range(ROUNDS):
            with self.subTest(round=round_number):
                copies = [self.desktop.start_zumbeta() for _ in range(COPIES)]
                wait_until(lambda: sum(copy.running() for copy in copies) <= 1, timeout=120,
                           message="the copies to give way")
                # A late copy could still be deciding: the one left must stay alone.
                time.sleep(1)
                running = [copy for copy in copies if copy.running()]
                self.assertEqual(1, len(running), [copy.output() for copy in copies])
                for copy in copies:
                    if copy is not running[0]:
                        self.assert_gives_way(copy)
                wait_until(lambda: len(self.main_windows()) == 1, timeout=30,
                           message="the survivor's window")
                survivor = running[0]
                survivor.stop()
                self.assertEqual([], sanitizer_reports(survivor))

    def test_second_start_while_an_alarm_loops(self):
        program, app, window = self.start(wall_clock="2026-12-15 07:00:00")
        armed = self.set_alarm_time(app, window, 7, 5, arm=True)

        self.desktop.set_wall_clock(program, "2026-12-15 07:04:57")
        # Looping: the clock stops at the alarm minute and the box stays ticked.
        wait_until(lambda: self.a11y.find_all(window, name="7:5") and
                   len(self.a11y.find_all(window, name="7:5")) == 2,
                   timeout=20, message="the alarm minute")
        time.sleep(3)
        self.sound.start_recording()
        self.assert_gives_way(self.start_program())
        time.sleep(9)
        recording = self.sound.stop_recording()
        self.assertTrue(program.running())
        self.assertTrue(self.a11y.is_checked(armed), "the loop was answered by the second start")
        self.assertGreaterEqual(len(recording.bursts()), 2, "the loop stopped sounding")

    def test_second_start_while_a_dialog_is_open(self):
        program, app, window = self.start()
        dialog = self.open_action_dialog(app, window)
        self.assert_gives_way(self.start_program())
        self.assertTrue(program.running())
        self.assertTrue(self.a11y.is_showing(dialog))
        self.a11y.do_action(self.a11y.find(dialog, name="OK", role="push button"), "Press")
        wait_until(lambda: not self.a11y.is_showing(dialog), message="the dialog to close")

    def choose_salir(self, window):
        """Ends the program as a person would: the "[+]" menu, its last item."""
        self.desktop.click(*self.a11y.center(self.a11y.find(window, name="[+]")))
        time.sleep(0.5)
        self.desktop.key("Up", "Return")

    def test_second_start_while_the_first_ends(self):
        for delay in (0.0, 0.1, 0.3):
            with self.subTest(delay=delay):
                first, app, window = self.start()
                self.choose_salir(window)
                time.sleep(delay)
                second = self.start_program()
                self.assertEqual(0, first.wait(timeout=15), first.output())
                # The second gave way to the ending copy, or runs alone after it.
                try:
                    self.assertEqual(0, second.wait(timeout=10), second.output())
                except subprocess.TimeoutExpired:
                    wait_until(lambda: len(self.main_windows()) == 1, timeout=30,
                               message="the second copy's window")
                second.stop()
                wait_until(lambda: not self.main_windows(), message="no copy left")

    def test_shutdown_timer_powers_off_once_after_midnight(self):
        program, app, window = self.start(["15"], wall_clock="2026-12-15 23:50:00")
        self.a11y.find(window, name="0:5", role="link")
        self.desktop.set_wall_clock(program, "2026-12-15 23:59:56")
        time.sleep(8)
        self.assertEqual([], self.logind.power_requests(), "asked before the minute")
        self.desktop.set_wall_clock(program, "2026-12-16 00:04:56")
        wait_until(self.logind.power_requests, timeout=20, message="a power request")
        time.sleep(6)  # the later ticks of the minute ask nothing more
        self.assertEqual([("PowerOff", [True])], self.logind.power_requests())
        self.assertTrue(program.running())


if __name__ == "__main__":
    unittest.main(verbosity=2)
