"""A second start bringing back a window the compositor minimised or another window covers: the
cases every Wayland shell's test class shares (a ZumbetaTestCase on a harness.wayland_shells
desktop). The class says how its shell is read and driven:

    focused(title)              the window of that title shows and has the keyboard focus
    minimised(title)            it is minimised
    minimise_focused_window()   as a person does it on that shell
    launch_from(launcher)       has the focused launcher start the program: a key press in it
"""

import os
import re
import sys

from harness.desktop import wait_until, zumbeta_binary

_LAUNCHER_ENTRY = """[Desktop Entry]
Type=Application
Name=Zumbeta
Exec={binary}
StartupNotify=true
"""


class SecondStartCases:
    def start_on_screen(self, minimised):
        """Starts the program, traced, with its window focused; minimised when asked."""
        program, _, _ = self.start(env={"WAYLAND_DEBUG": "client"})
        wait_until(lambda: self.focused("Zumbeta"), timeout=40, message="the new window's focus")
        if minimised:
            self.minimise_focused_window()
            wait_until(lambda: self.minimised("Zumbeta"), message="the window to minimise")
        return program

    def start_launcher(self):
        """The GTK 3 launcher (harness.gtk_launcher) over the whole screen, focused."""
        entry = os.path.join(self.desktop.scratch, "zumbeta-launcher.desktop")
        with open(entry, "w", encoding="utf-8") as file:
            file.write(_LAUNCHER_ENTRY.format(binary=zumbeta_binary()))
        launcher = self.desktop.start([sys.executable, "-m", "harness.gtk_launcher", entry],
                                      name="launcher")
        self.addCleanup(launcher.stop)
        wait_until(lambda: self.focused("Launcher"), timeout=30, message="the launcher's focus")
        return launcher

    def assert_comes_back_from_launcher(self, minimised):
        """Minimised, or covered by the launcher: started from the launcher, the window comes back
        focused, asked for with the token the compositor issued the launcher."""
        program = self.start_on_screen(minimised)
        launcher = self.start_launcher()
        before = len(program.output())
        self.launch_from(launcher)
        token = wait_until(lambda: next(iter(re.findall(r"^launched (\S+)$", launcher.output(),
                                                        re.MULTILINE)), None),
                           timeout=20, message="the launch")
        self.assertNotEqual("none", token, "the compositor issued the launcher no token")
        wait_until(lambda: self.focused("Zumbeta"), timeout=30,
                   message="the window to come back focused")
        self.assertIn(f'.activate("{token}", wl_surface@', program.output()[before:])

    def assert_comes_back_with_its_own_token(self, minimised):
        """Minimised, or covered by the launcher: started again with no launcher's token, the
        running copy asks with a token of its own, and the window comes back focused."""
        program = self.start_on_screen(minimised)
        if not minimised:
            self.start_launcher()
        before = len(program.output())
        self.second_start()
        wait_until(lambda: self.focused("Zumbeta"), timeout=30,
                   message="the window to come back focused")
        self.assertIn(".get_activation_token(", program.output()[before:])
