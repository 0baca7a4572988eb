"""The real program under KWin (5.27 or 6.3) on Wayland, on its virtual output: started again
while its window is minimised or covered, it comes back focused, with the token KWin issued the
focused GTK 3 launcher or, minimised with nothing else active, with a token of its own."""

import signal
import unittest

from harness.activation import SecondStartCases
from harness.desktop import wait_until
from harness.wayland_shells import KWinDesktop
from harness.zumbeta import ZumbetaTestCase


class KWinWaylandTest(SecondStartCases, ZumbetaTestCase):
    desktop_class = KWinDesktop

    def launch_from(self, launcher):
        # No keyboard to press here: the launcher's own signal stands for the key.
        launcher.process.send_signal(signal.SIGUSR1)

    def minimise(self, app):
        self.desktop.minimise_focused_window()

    def test_minimised_window_comes_back_with_its_own_token(self):
        # Started with no launcher's token, the running copy asks with one of its own, which
        # KWin grants while no other window is active.
        program = self.start_on_screen(minimised=True)
        before = len(program.output())
        self.second_start()
        wait_until(lambda: self.desktop.focused("Zumbeta"), timeout=30,
                   message="the window to come back focused")
        self.assertIn(".get_activation_token(", program.output()[before:])


if __name__ == "__main__":
    unittest.main(verbosity=2)
