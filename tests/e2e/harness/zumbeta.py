"""The common ground of the end-to-end test classes that drive the real zumbeta.

    class AlarmTest(ZumbetaTestCase):
        def test_something(self):
            program, app, window = self.start(["15"], wall_clock="2026-12-15 10:50:00")

Each class gets one Desktop (pyatspi stays bound to the first accessibility bus it sees in a
process), one SoundServer and one MockLogind: every zumbeta it starts plays into the server's
sink and can reach only the mock with a power request. Each started program is stopped at the
end of its test, and its output must then hold no sanitizer report.
"""

import re
import unittest

from harness.audio import SoundServer
from harness.desktop import Desktop
from harness.system_bus import MockLogind


def sanitizer_reports(program):
    return re.findall(r"runtime error:.*|ERROR: AddressSanitizer.*", program.output())


class ZumbetaTestCase(unittest.TestCase):
    # Whether the desktop has a notification area (trayer).
    tray = False

    @classmethod
    def setUpClass(cls):
        cls.sound = cls.enterClassContext(SoundServer())
        cls.logind = cls.enterClassContext(MockLogind())
        env = dict(cls.sound.env)
        env.pop("XDG_RUNTIME_DIR", None)
        env.update(cls.logind.env)
        cls.desktop = cls.enterClassContext(Desktop(tray=cls.tray, extra_env=env))
        from harness import accessibility

        cls.a11y = accessibility
        # The registry starts when first asked; a program that starts before it may never be
        # listed, so it is asked before any program starts.
        accessibility.applications()

    def setUp(self):
        self.logind.clear_calls()

    def start_program(self, args=(), wall_clock=None):
        """Starts zumbeta; it is stopped, and its output checked, when the test ends."""
        program = self.desktop.start_zumbeta(args, wall_clock=wall_clock)
        # Cleanups run last-in first: the output is read once the program has ended.
        self.addCleanup(lambda: self.assertEqual([], sanitizer_reports(program)))
        self.addCleanup(program.stop)
        return program

    def start(self, args=(), wall_clock=None, timeout=40):
        """Starts zumbeta and waits for its main window on the accessibility bus."""
        program = self.start_program(args, wall_clock)
        app = self.a11y.application(program.pid, timeout=timeout)
        window = self.a11y.window(app, "Zumbeta", timeout=timeout)
        return program, app, window
