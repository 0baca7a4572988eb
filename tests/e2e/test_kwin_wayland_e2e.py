"""The real program under KWin 5.27 on Wayland, on its virtual output: started again while its
window is minimised or covered, it comes back focused, with the token KWin issued the focused
GTK 3 launcher or, minimised with nothing else active, with a token of its own."""

import signal
import unittest

from harness.activation import SecondStartCases
from harness.wayland_shells import KWinDesktop
from harness.zumbeta import ZumbetaTestCase


class KWinWaylandTest(SecondStartCases, ZumbetaTestCase):
    desktop_class = KWinDesktop

    def window_of(self, title):
        return next((w for w in self.desktop.windows() if w["caption"] == title), None)

    def focused(self, title):
        window = self.window_of(title)
        return bool(window) and window["active"] and not window["minimized"]

    def minimised(self, title):
        window = self.window_of(title)
        return bool(window) and window["minimized"]

    def minimise_focused_window(self):
        # What KWin's minimise button and shortcut do.
        self.desktop.run_script("workspace.activeClient.minimized = true;")

    def launch_from(self, launcher):
        # No keyboard to press here: the launcher's own signal stands for the key.
        launcher.process.send_signal(signal.SIGUSR1)

    def test_minimised_window_comes_back_with_the_launchers_token(self):
        self.assert_comes_back_from_launcher(minimised=True)

    def test_covered_window_comes_back_with_the_launchers_token(self):
        self.assert_comes_back_from_launcher(minimised=False)

    def test_minimised_window_comes_back_with_its_own_token(self):
        # With no other window active, KWin grants the program's own request.
        self.assert_comes_back_with_its_own_token(minimised=True)


if __name__ == "__main__":
    unittest.main(verbosity=2)
