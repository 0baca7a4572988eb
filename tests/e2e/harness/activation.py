"""A second start bringing back a window the compositor minimised or another window covers: the
tests every Wayland shell's test class runs (a ZumbetaTestCase on a harness.wayland_shells
desktop, which reads the windows). The class says how a person has its launcher start the
program, and how they minimise its window:

    launch_from(launcher)       a key press in the focused launcher
    minimise(app)               the focused window of the program (`app` on the accessibility bus)

An X11 desktop's test uses the launcher alone:

    launcher = start_launcher(desktop, startup_notify=False)   # as a terminal starts programs
    startup_id, pid = launched(launcher)                       # once a key press started one
"""

import os
import re
import sys

from harness.desktop import wait_until, zumbeta_binary
from harness.processes import alive, stop_pid
from harness.wayland import activation_request
from harness.zumbeta import sanitizer_reports

_LAUNCHER_ENTRY = """[Desktop Entry]
Type=Application
Name=Zumbeta
Exec={binary}
StartupNotify={startup_notify}
"""


def start_launcher(desktop, startup_notify=True):
    """The GTK 3 launcher (harness.gtk_launcher) over the whole screen, for the program's desktop
    entry; without startup notification it starts the program as a terminal does, with no
    startup id."""
    entry = os.path.join(desktop.scratch, f"zumbeta-launcher-{startup_notify}.desktop")
    with open(entry, "w", encoding="utf-8") as file:
        file.write(_LAUNCHER_ENTRY.format(binary=zumbeta_binary(),
                                          startup_notify=str(startup_notify).lower()))
    return desktop.start([sys.executable, "-m", "harness.gtk_launcher", entry], name="launcher")


def launched(launcher):
    """The startup id ("none" when the launch context gave none) and the process id of the
    program the launcher started, once it has."""
    return wait_until(
        lambda: next(iter(re.findall(r"^launched (\S+) (\d+)$", launcher.output(), re.MULTILINE)),
                     None),
        timeout=20, message="the launch")


class SecondStartCases:
    def start_on_screen(self, minimised):
        """Starts the program, traced, with its window focused; minimised when asked."""
        program, app, _ = self.start(env={"WAYLAND_DEBUG": "client"})
        wait_until(lambda: self.desktop.focused("Zumbeta"), timeout=40,
                   message="the new window's focus")
        if minimised:
            self.minimise(app)
            wait_until(lambda: self.desktop.minimised("Zumbeta"),
                       message="the window to minimise")
        return program

    def start_launcher(self):
        """The GTK 3 launcher (harness.gtk_launcher) over the whole screen, focused."""
        launcher = start_launcher(self.desktop)
        self.addCleanup(launcher.stop)
        wait_until(lambda: self.desktop.focused("Launcher"), timeout=30,
                   message="the launcher's focus")
        return launcher

    def assert_comes_back_from_launcher(self, minimised):
        """Minimised, or covered by the launcher: started from the launcher, the window comes back
        focused, asked for with the token the compositor issued the launcher."""
        program = self.start_on_screen(minimised)
        launcher = self.start_launcher()
        before = len(program.output())
        self.launch_from(launcher)
        token, pid = launched(launcher)
        self.addCleanup(stop_pid, int(pid))
        self.assertNotEqual("none", token, "the compositor issued the launcher no token")
        # The later copy ends at once, having alerted the running one.
        wait_until(lambda: not alive(int(pid)), timeout=30, message="the later copy to end")
        # Its output is the launcher's.
        self.assertEqual([], sanitizer_reports(launcher))
        wait_until(lambda: self.desktop.focused("Zumbeta"), timeout=30,
                   message="the window to come back focused")
        self.assertRegex(program.output()[before:], activation_request(token))

    def test_minimised_window_comes_back_with_the_launchers_token(self):
        self.assert_comes_back_from_launcher(minimised=True)

    def test_covered_window_comes_back_with_the_launchers_token(self):
        self.assert_comes_back_from_launcher(minimised=False)
