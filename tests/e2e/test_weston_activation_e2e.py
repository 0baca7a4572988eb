"""The real program on weston 10, which offers no window activation (xdg-activation): a second
start cannot bring the window to the front there, and the running copy says so once."""

import unittest

from harness.desktop import wait_until
from harness.wayland import WaylandDesktop
from harness.zumbeta import ZumbetaTestCase


class WestonActivationTest(ZumbetaTestCase):
    desktop_class = WaylandDesktop

    def test_missing_window_activation_is_logged_once(self):
        program, _, _ = self.start(env={"WAYLAND_DEBUG": "client"})
        # Each alert looks the protocol up anew, in a registry of its own.
        lookups = program.output().count(".get_registry(")
        for alert in (1, 2):
            self.second_start()
            wait_until(lambda: program.output().count(".get_registry(") == lookups + alert,
                       message="the running copy to look for window activation")
        self.assertEqual(1, program.output().count(
            "zumbeta.instance: the compositor offers no window activation"))


if __name__ == "__main__":
    unittest.main(verbosity=2)
