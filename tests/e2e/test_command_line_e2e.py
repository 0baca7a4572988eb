"""The command line of the real program: --help and --version answer without a display or a
running copy, and a normal run prints nothing."""

import os
import subprocess
import time
import unittest

from harness.audio import SoundServer
from harness.desktop import Desktop, zumbeta_binary
from harness.system_bus import MockLogind
from harness.windows import main_window
from harness.zumbeta import sanitizer_reports


def without_display():
    return {key: value for key, value in os.environ.items()
            if not key.startswith(("DISPLAY", "WAYLAND", "QT_QPA", "DBUS_"))}


class CommandLineTest(unittest.TestCase):
    def run_zumbeta(self, *args, env=None):
        return subprocess.run([zumbeta_binary(), *args], env=env or without_display(),
                              capture_output=True, text=True, timeout=30)

    def test_help_and_version_need_no_display(self):
        for option in ("--help", "-h"):
            with self.subTest(option=option):
                answer = self.run_zumbeta(option)
                self.assertEqual(0, answer.returncode, answer.stderr)
                self.assertTrue(answer.stdout.startswith("Uso: zumbeta [MINUTOS]"), answer.stdout)
                self.assertIn("de 1 a 1439", answer.stdout)
                self.assertEqual("", answer.stderr)
        answer = self.run_zumbeta("--version")
        self.assertEqual((0, "zumbeta 1.0.1\n", ""), (answer.returncode, answer.stdout,
                                                      answer.stderr))
        # Any other argument still needs the desktop.
        self.assertEqual(1, self.run_zumbeta("15").returncode)

    def test_normal_run_prints_nothing_and_help_ignores_the_running_copy(self):
        # A desktop as a person has it: a sound server, a notification area, the buses.
        with SoundServer() as sound, MockLogind() as logind:
            env = dict(sound.env)
            env.pop("XDG_RUNTIME_DIR", None)
            env.update(logind.env)
            with Desktop(tray=True, extra_env=env) as desktop:
                self.check_quiet_run(desktop)

    def check_quiet_run(self, desktop):
        program = desktop.start_zumbeta()
        main_window(desktop, program.pid)
        # A second start would alert this copy; asking for help does not.
        answer = self.run_zumbeta("--help", env=desktop.env)
        self.assertEqual(0, answer.returncode)
        self.assertIn("Uso: zumbeta", answer.stdout)
        time.sleep(5)  # a clock tick or two
        self.assertTrue(program.running())
        program.stop()
        self.assertEqual([], sanitizer_reports(program))
        self.assertEqual("", program.output(), "nothing is printed in normal operation")


if __name__ == "__main__":
    unittest.main()
