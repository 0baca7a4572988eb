"""The Windows program under Wine, as a person meets it.

Each case gets its own X server with a tray host (trayer, which Wine docks its notification-area
icons into) and a fresh Wine session in the prefix named by WINEPREFIX. The session has no way to
the host's buses: its system and session bus addresses name sockets that do not exist, so the
shutdown request can only end the Wine session.
"""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

from harness.desktop import wait_for_x_server, wait_until, x_query, xvfb_command
from harness.processes import stop

FAKETIME_LIBRARY = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"
TITLE = "Zumbeta"
# Wine's loader for the build's 64-bit programs, as the build names it.
WINE = os.environ.get("ZUMBETA_WINE", "wine")


def exe():
    return os.environ["ZUMBETA_EXE"]


def wintool():
    return os.environ["ZUMBETA_WINTOOL"]


class WineDesktop:
    def __enter__(self):
        if not os.environ.get("WINEPREFIX"):
            raise unittest.SkipTest("WINEPREFIX names no scratch Wine prefix")
        self.scratch = tempfile.mkdtemp(prefix="zumbeta-wine-")
        self.env = dict(os.environ)
        self.env.update(
            {
                "WINEDEBUG": "-all",
                "WINEDLLOVERRIDES": "winemenubuilder.exe=d",
                "DBUS_SYSTEM_BUS_ADDRESS": f"unix:path={self.scratch}/no-system-bus",
                "DBUS_SESSION_BUS_ADDRESS": f"unix:path={self.scratch}/no-session-bus",
            }
        )
        for key in ("QT_QPA_PLATFORM", "LD_PRELOAD", "FAKETIME"):
            self.env.pop(key, None)
        self._processes = []
        self._x = self._tray = None
        # A session left by an earlier test (or its shutdown) has to be over first.
        self._wineserver("--wait")
        try:
            read_end, write_end = os.pipe()
            # No output of its own: a server left behind must not keep the test's output open.
            self._x = subprocess.Popen(
                xvfb_command(write_end, "1024x768x24"),
                pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            os.close(write_end)
            with os.fdopen(read_end) as display:
                self.env["DISPLAY"] = ":" + display.readline().strip()
            wait_for_x_server(self.env)
            self._tray = subprocess.Popen(
                ["trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel",
                 "--width", "200", "--heighttype", "pixel", "--height", "32"],
                env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            wait_until(lambda: self.panel(), timeout=30, message="trayer's panel")
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        for process in reversed(self._processes):
            stop(process)
            process.log.close()
        self._wineserver("--kill")
        for process in (self._tray, self._x):
            if process:
                stop(process)
        shutil.rmtree(self.scratch, ignore_errors=True)
        return False

    def _wineserver(self, option):
        subprocess.run(["wineserver", option], env=self.env, timeout=60, check=False)

    def start(self, arguments=(), extra_env=None):
        env = dict(self.env)
        env.update(extra_env or {})
        log = open(os.path.join(self.scratch, f"zumbeta-{len(self._processes)}.log"), "w+")
        process = subprocess.Popen([WINE, exe(), *arguments], env=env, stdout=log,
                                   stderr=subprocess.STDOUT)
        process.log = log
        self._processes.append(process)
        return process

    def tool(self, *arguments):
        """Runs the test's Windows helper to its end; gives what it printed."""
        return subprocess.run([WINE, wintool(), *arguments], env=self.env, capture_output=True,
                              text=True, timeout=60).stdout.strip()

    def start_tool(self, *arguments):
        """Starts a helper that keeps a window of its own until the session ends."""
        process = subprocess.Popen([WINE, wintool(), *arguments], env=self.env,
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        if process.stdout.readline().strip() != "ready":
            raise AssertionError(f"the helper {arguments[0]} did not start")
        process.log = process.stdout
        self._processes.append(process)
        return process

    def window_state(self):
        """The program's main window as Windows sees it: hidden, minimized, shown, foreground."""
        return self.tool("window-state")

    def x(self, *command):
        return subprocess.run(command, env=self.env, capture_output=True, text=True).stdout

    def windows(self, title=TITLE, visible=True):
        options = ["--onlyvisible"] if visible else []
        return x_query(self.env, "xdotool", "search", *options, "--name", f"^{title}$").split()

    def shown_windows(self):
        """The top-level windows on screen; a menu is one of them while it shows."""
        return set(x_query(self.env, "xdotool", "search", "--onlyvisible", "--maxdepth", "1",
                           "--name", "").split())

    def height(self, window):
        return int(dict(line.split("=") for line in self.x(
            "xdotool", "getwindowgeometry", "--shell", window).split())["HEIGHT"])

    def keys(self, window, *keys):
        self.x("xdotool", "windowfocus", "--sync", window)
        self.x("xdotool", "key", "--window", window, *keys)

    def panel(self):
        match = re.search(r"^\s*(0x[0-9a-f]+) \"panel\"",
                          x_query(self.env, "xwininfo", "-root", "-tree"), re.M)
        return match.group(1) if match else None

    def tray_icons(self):
        """Centres of the icon windows Wine docked into the tray host."""
        tree = x_query(self.env, "xwininfo", "-tree", "-id", self.panel())
        icons = []
        for width, height, x, y in re.findall(
                r"\(\"explorer\.exe\" \"explorer\.exe\"\)\s+(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(\d+)\+(\d+)",
                tree):
            if int(width) > 1 and int(height) > 1:
                icons.append((int(x) + int(width) // 2, int(y) + int(height) // 2))
        return icons

    def copies_running(self):
        """Processes of this build's program in this prefix, wherever Wine started them from;
        another build's Wine on the same machine is not counted."""
        name = os.path.basename(exe()).encode()
        prefix = f"WINEPREFIX={self.env['WINEPREFIX']}".encode()
        count = 0
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
                    arguments = cmdline.read().split(b"\0")
                with open(f"/proc/{pid}/environ", "rb") as environ:
                    variables = environ.read().split(b"\0")
            except OSError:
                continue
            if arguments and arguments[0].endswith(name) and prefix in variables:
                count += 1
        return count


class TestWindowsProgram(unittest.TestCase):
    def wait_for_window(self, desktop, title=TITLE, timeout=60):
        return wait_until(lambda: desktop.windows(title), timeout=timeout,
                          message=f"the window titled {title}")[0]

    def test_second_copy_flashes_the_first_and_ends(self):
        with WineDesktop() as desktop:
            first = desktop.start()
            self.wait_for_window(desktop)
            second = desktop.start()
            self.assertEqual(second.wait(timeout=30), 0)
            self.assertIsNone(first.poll())
            self.assertEqual(len(desktop.windows()), 1)
            self.assertEqual(desktop.copies_running(), 1)

    def test_hidden_window_comes_back_from_its_notification_icon(self):
        with WineDesktop() as desktop:
            desktop.start()
            window = self.wait_for_window(desktop)
            self.assertEqual(desktop.tray_icons(), [])
            desktop.keys(window, "ctrl+o")
            wait_until(lambda: not desktop.windows(), timeout=10, message="the window to hide")
            icon = wait_until(desktop.tray_icons, timeout=15, message="the notification icon")[0]
            desktop.x("xdotool", "mousemove", str(icon[0]), str(icon[1]), "click", "1")
            self.wait_for_window(desktop, timeout=10)
            wait_until(lambda: not desktop.tray_icons(), timeout=10,
                       message="the icon to be removed")

    def test_right_click_on_the_notification_icon_opens_the_programs_menu(self):
        with WineDesktop() as desktop:
            program = desktop.start()
            desktop.keys(self.wait_for_window(desktop), "ctrl+o")
            icon = wait_until(desktop.tray_icons, timeout=15, message="the notification icon")[0]
            before = desktop.shown_windows()
            desktop.x("xdotool", "mousemove", str(icon[0]), str(icon[1]), "click", "3")
            # The menu, not the icon's tooltip: a window taller than a line of text.
            menu = wait_until(lambda: next((w for w in desktop.shown_windows() - before
                                            if desktop.height(w) > 60), None),
                              timeout=15, message="the program's menu")
            # Its last entry, "Salir", ends the program: the keys reach the menu.
            desktop.keys(menu, "Up", "Return")
            self.assertEqual(0, program.wait(timeout=30), "Salir from the icon's menu")

    def test_refused_hour_is_reported_in_a_system_message_box(self):
        with WineDesktop() as desktop:
            desktop.start()
            desktop.keys(self.wait_for_window(desktop), "ctrl+a")
            dialog = self.wait_for_window(desktop, "Configuración de la alarma", timeout=10)
            desktop.keys(dialog, "2", "5", "Return")
            report = self.wait_for_window(desktop, "Error", timeout=10)
            desktop.keys(report, "Return")
            wait_until(lambda: not desktop.windows("Error"), timeout=10,
                       message="the message box to close")
            self.assertTrue(desktop.windows("Configuración de la alarma"))

    def test_program_chooser_is_the_system_open_dialog(self):
        with WineDesktop() as desktop:
            desktop.start()
            desktop.keys(self.wait_for_window(desktop), "ctrl+c")
            dialog = self.wait_for_window(desktop, "Configuración de la acción", timeout=10)
            # The link of the program to run, where the dialog's layout puts it.
            geometry = desktop.x("xdotool", "getwindowgeometry", "--shell", dialog)
            origin = dict(line.split("=") for line in geometry.split())
            desktop.x("xdotool", "mousemove", str(int(origin["X"]) + 145),
                      str(int(origin["Y"]) + 197), "click", "1")
            chooser = self.wait_for_window(desktop, "Elegir Programa", timeout=10)
            desktop.keys(chooser, "Escape")
            wait_until(lambda: not desktop.windows("Elegir Programa"), timeout=10,
                       message="the chooser to close")
            self.assertTrue(desktop.windows("Configuración de la acción"))

    def test_shutdown_timer_asks_the_system_to_shut_down(self):
        with WineDesktop() as desktop:
            # Ten seconds before the hour: one minute later is the next hour's first minute.
            program = desktop.start(
                ["1"],
                {
                    "LD_PRELOAD": FAKETIME_LIBRARY,
                    "FAKETIME": "@2026-12-15 10:59:50",
                    "FAKETIME_DONT_FAKE_MONOTONIC": "1",
                    "NO_FAKE_STAT": "1",
                    # Wine starts its session's end through wineboot; the trace names it.
                    "WINEDEBUG": "-all,trace+process",
                },
            )
            self.wait_for_window(desktop)
            program.wait(timeout=60)
            desktop._wineserver("--wait")
            program.log.seek(0)
            starts = re.findall(r"wineboot\.exe[^\"\n]*", program.log.read())
            # ExitWindowsEx(EWX_SHUTDOWN | EWX_POWEROFF): the session ends, nothing is forced.
            self.assertTrue(any("--end-session" in s and "--shutdown" in s for s in starts),
                            starts)
            self.assertFalse(any("--kill" in s for s in starts), starts)

    def test_window_titled_like_the_program_is_no_running_copy(self):
        with WineDesktop() as desktop:
            # A File Explorer folder window named "Zumbeta".
            desktop.start_tool("foreign-window", TITLE)
            wait_until(lambda: desktop.windows(), timeout=30, message="the folder window")
            program = desktop.start()
            wait_until(lambda: len(desktop.windows()) == 2, timeout=60,
                       message="the program's window beside the folder's")
            self.assertIsNone(program.poll())
            self.assertEqual(desktop.copies_running(), 1)

    def test_of_copies_started_at_once_one_runs(self):
        with WineDesktop() as desktop:
            copies = [desktop.start() for _ in range(3)]
            self.wait_for_window(desktop)
            wait_until(lambda: sum(c.poll() is not None for c in copies) == 2, timeout=60,
                       message="all but one copy to end")
            self.assertEqual(sorted(c.poll() for c in copies if c.poll() is not None), [0, 0])
            # Wine may take a moment to take an ended process off the system.
            wait_until(lambda: desktop.copies_running() == 1, timeout=15,
                       message="one copy left running")
            self.assertEqual(len(desktop.windows()), 1)

    def test_second_start_brings_the_hidden_or_minimised_window_back(self):
        with WineDesktop() as desktop:
            first = desktop.start()
            window = self.wait_for_window(desktop)
            desktop.keys(window, "ctrl+o")
            wait_until(desktop.tray_icons, timeout=15, message="the notification icon")
            self.assertEqual(desktop.window_state(), "hidden")
            self.assertEqual(desktop.start().wait(timeout=30), 0)
            wait_until(lambda: desktop.window_state() in ("shown", "foreground"), timeout=15,
                       message="the window to come back")
            wait_until(lambda: not desktop.tray_icons(), timeout=10,
                       message="the icon to be removed")
            desktop.tool("minimize")
            wait_until(lambda: desktop.window_state() == "minimized", timeout=10,
                       message="the window to be minimised")
            self.assertEqual(desktop.start().wait(timeout=30), 0)
            wait_until(lambda: desktop.window_state() in ("shown", "foreground"), timeout=15,
                       message="the window to be restored")
            self.assertIsNone(first.poll())
            self.assertEqual(desktop.copies_running(), 1)

    def test_icon_comes_back_when_explorer_restarts(self):
        with WineDesktop() as desktop:
            desktop.start()
            desktop.keys(self.wait_for_window(desktop), "ctrl+o")
            wait_until(desktop.tray_icons, timeout=15, message="the notification icon")
            # Explorer's end takes every icon with it; the new Explorer says so to all windows.
            self.assertEqual(desktop.tool("delete-icon"), "")
            wait_until(lambda: not desktop.tray_icons(), timeout=10, message="the icon to go")
            desktop.tool("taskbar-created")
            wait_until(desktop.tray_icons, timeout=15, message="the icon to come back")
            self.assertEqual(desktop.window_state(), "hidden")

    def test_window_comes_back_when_the_shell_refuses_the_icon(self):
        with WineDesktop() as desktop:
            desktop.start()
            window = self.wait_for_window(desktop)
            # A shell whose notification area answers every request with a refusal.
            desktop.start_tool("refuse-icons")
            desktop.keys(window, "ctrl+o")
            wait_until(lambda: desktop.window_state() == "minimized", timeout=15,
                       message="the window to come back minimised")
            self.assertEqual(desktop.tray_icons(), [])

    def test_help_and_version_print_in_the_console_they_were_started_from(self):
        with WineDesktop() as desktop:
            for argument, expected in (("--help", "Uso: zumbeta [MINUTOS]"),
                                       ("--help", "muestra la versión y termina"),
                                       ("--version", "zumbeta 1.0.1")):
                # A console of its own (a terminal), in which cmd starts the program.
                output = console_output(desktop.env, [WINE, "cmd", "/c", exe(), argument])
                # Wine's console draws on the terminal: its control sequences and cursor moves
                # stand where the text has spaces.
                text = re.sub(r"\x1b\[[0-9;?]*[A-Za-z]", "", output)
                self.assertIn(expected.replace(" ", ""), re.sub(r"\s", "", text))


def console_output(env, command, timeout=60):
    """What a command prints in a terminal, read from the terminal's master side."""
    import pty
    import select
    import time
    master, slave = pty.openpty()
    process = subprocess.Popen(command, env=env, stdin=slave, stdout=slave, stderr=slave)
    os.close(slave)
    output = b""
    deadline = time.monotonic() + timeout
    try:
        while time.monotonic() < deadline:
            ready, _, _ = select.select([master], [], [], 0.5)
            if ready:
                try:
                    chunk = os.read(master, 4096)
                except OSError:
                    break
                if not chunk:
                    break
                output += chunk
            elif process.poll() is not None:
                break
    finally:
        process.wait(timeout=30)
        os.close(master)
    return output.decode("utf-8", "replace")


if __name__ == "__main__":
    unittest.main(verbosity=2)
