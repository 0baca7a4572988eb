"""Real Wayland compositors with their shells, headless, for end-to-end tests, each on the test's
own session bus (and, for GNOME, its mock logind: the shell dies without one).

    with GnomeWaylandDesktop(extra_env=logind.env) as desktop:   # GNOME Shell 43
        desktop.windows()          # {id: {"title": ..., "has-focus": ..., "is-hidden": ...}}
        desktop.press_keys("Return")   # a real key press, through mutter's remote desktop
    with KWinDesktop() as desktop:                         # KWin 5.27 or 6.3, virtual output
        desktop.windows()          # [{"caption": ..., "pid": ..., "active": ..., ...}]
        desktop.run_script("activeWindow().minimized = true;")

Both read windows alike: focused(title), minimised(title).
Programs started on them are Wayland clients (Qt and GTK) and see no X display.
"""

import itertools
import json
import os
import shutil
import subprocess
import unittest

import dbus

from harness.desktop import Desktop, wait_until
from harness.measured import require_measured
from harness.system_bus import plain


class WaylandShellDesktop(Desktop):
    """A compositor that is the display: it starts once the session bus it needs is there."""

    SOCKET = None

    def __init__(self, **kwargs):
        kwargs["tray"] = False
        super().__init__(**kwargs)
        self.bus = None

    def _start_x(self):
        """No X server: the compositor starts on entering."""

    def __enter__(self):
        super().__enter__()
        try:
            self.bus = dbus.bus.BusConnection(self.env["DBUS_SESSION_BUS_ADDRESS"])
            compositor = self._start_compositor()
            socket = os.path.join(self.env["XDG_RUNTIME_DIR"], self.SOCKET)
            wait_until(lambda: os.path.exists(socket) or compositor.poll() is not None,
                       timeout=40, message="the compositor's Wayland socket")
            if not os.path.exists(socket):
                name = os.path.basename(compositor.args[0])
                raise unittest.SkipTest(f"{name} cannot start on this machine "
                                        f"(exit status {compositor.returncode})")
            self.env.update({"WAYLAND_DISPLAY": self.SOCKET, "QT_QPA_PLATFORM": "wayland",
                             "GDK_BACKEND": "wayland"})
            self._when_started()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def _start_compositor(self):
        """Starts the compositor's process and returns it."""
        raise NotImplementedError

    def _when_started(self):
        """Waits for what the tests use of the compositor, once its socket is there."""
        raise NotImplementedError

    def _log(self, name):
        return open(os.path.join(self.scratch, name), "w", encoding="utf-8")

    def window_state(self, title):
        """{"focused": ..., "minimised": ...} of the window of that title; None while there is
        none."""
        raise NotImplementedError

    def focused(self, title):
        """The window of that title shows and has the keyboard focus."""
        state = self.window_state(title)
        return bool(state) and state["focused"] and not state["minimised"]

    def minimised(self, title):
        state = self.window_state(title)
        return bool(state) and state["minimised"]

    def program_environment(self):
        env = super().program_environment()
        env.pop("DISPLAY", None)
        return env


# The shell answers its window list only to its portal backend, the one caller trusted with it.
_TRUSTED_NAME = "org.freedesktop.impl.portal.desktop.gnome"
# The X keysyms of the keys the tests press.
_KEYSYMS = {"Escape": 0xFF1B, "Return": 0xFF0D, "Super_L": 0xFFEB, "h": 0x68, "Menu": 0xFF67,
            "Down": 0xFF54}


class GnomeWaylandDesktop(WaylandShellDesktop):
    """GNOME Shell 43 or 48 on its virtual monitor, without Xwayland."""

    SOCKET = "wayland-zumbeta-gnome"

    def __init__(self, **kwargs):
        super().__init__(**kwargs)
        self._remote_desktop = None

    def _start_compositor(self):
        with self._log("gnome-shell.log") as log:
            return self._service(["gnome-shell", "--headless", "--wayland", "--no-x11",
                                  "--virtual-monitor", "1280x800", "--wayland-display",
                                  self.SOCKET], stdout=log, stderr=subprocess.STDOUT)

    def _when_started(self):
        self.bus.request_name(_TRUSTED_NAME)
        # Once started it shows the overview, which keeps the keyboard from the windows.
        wait_until(self.overview_active, timeout=40, message="GNOME Shell's overview")
        self.press_keys("Escape")
        wait_until(lambda: not self.overview_active(), message="the overview to close")
        self.shell_major = int(str(self._shell("/org/gnome/Shell", dbus.PROPERTIES_IFACE).Get(
            "org.gnome.Shell", "ShellVersion")).split(".")[0])

    def _shell(self, path, interface):
        return dbus.Interface(self.bus.get_object("org.gnome.Shell", path), interface)

    def overview_active(self):
        try:
            return bool(self._shell("/org/gnome/Shell", dbus.PROPERTIES_IFACE).Get(
                "org.gnome.Shell", "OverviewActive"))
        except dbus.DBusException:
            return None

    def windows(self):
        """The shell's windows, by id, as org.gnome.Shell.Introspect describes them."""
        return plain(self._shell("/org/gnome/Shell/Introspect",
                                 "org.gnome.Shell.Introspect").GetWindows())

    def window_state(self, title):
        window = next((w for w in self.windows().values() if w.get("title") == title), None)
        return window and {"focused": window["has-focus"], "minimised": window["is-hidden"]}

    def press_keys(self, *names):
        """Presses the keys (by keysym name) in order, then releases them in reverse, as a
        person at the shell's own keyboard would."""
        if self._remote_desktop is None:
            service = "org.gnome.Mutter.RemoteDesktop"
            manager = dbus.Interface(
                self.bus.get_object(service, "/org/gnome/Mutter/RemoteDesktop"), service)
            self._remote_desktop = dbus.Interface(
                self.bus.get_object(service, manager.CreateSession()), service + ".Session")
            self._remote_desktop.Start()
        keysyms = [_KEYSYMS[name] for name in names]
        for keysym in keysyms:
            self._remote_desktop.NotifyKeyboardKeysym(dbus.UInt32(keysym), True)
        for keysym in reversed(keysyms):
            self._remote_desktop.NotifyKeyboardKeysym(dbus.UInt32(keysym), False)


# KWin 6 renamed the workspace's clientList and activeClient; every script starts with these.
_KWIN_NAMES = """const windowList = () =>
    workspace.windowList ? workspace.windowList() : workspace.clientList();
const activeWindow = () =>
    "activeWindow" in workspace ? workspace.activeWindow : workspace.activeClient;
"""
# What a script prints is KWin's debug output, on its log.
_KWIN_WINDOWS_SCRIPT = """print("%(marker)s" + JSON.stringify(windowList().map(c => ({
    caption: c.caption, pid: c.pid, active: c.active, minimized: c.minimized,
    demandsAttention: c.demandsAttention}))));"""


class KWinDesktop(WaylandShellDesktop):
    """KWin 5.27 or 6.3 on its virtual output, driven and read by KWin scripts, which may call
    windowList() and activeWindow() in both."""

    SOCKET = "wayland-zumbeta-kwin"

    def __init__(self, **kwargs):
        super().__init__(**kwargs)
        self._scripts = itertools.count()
        self._log_path = None

    def _start_compositor(self):
        # The packaged binary carries a file capability these machines refuse to grant; a plain
        # copy runs without it.
        binary = os.path.join(self.scratch, "kwin_wayland")
        shutil.copyfile(shutil.which("kwin_wayland"), binary)
        os.chmod(binary, 0o755)
        # It answers --version only on a display of its own: its package says which it is.
        require_measured(["dpkg-query", "-W", "-f=KWin ${source:Upstream-Version}\n",
                          "kwin-wayland"], (6, 3),
                         "reading and minimising its windows through its scripts")
        # Its scripts print through this category; the programs have none of that name.
        self.env["QT_LOGGING_RULES"] = "kwin_scripting.debug=true"
        with self._log("kwin.log") as log:
            self._log_path = log.name
            return self._service([binary, "--virtual", "--width", "1280", "--height", "800",
                                  "--socket", self.SOCKET, "--no-lockscreen",
                                  "--no-global-shortcuts", "--no-kactivities"],
                                 stdout=log, stderr=subprocess.STDOUT)

    def _when_started(self):
        wait_until(self._scripting, timeout=40, message="KWin's scripting on the session bus")

    def _scripting(self):
        """KWin's scripting interface, once it is there; it comes a moment after KWin's name."""
        try:
            scripting = dbus.Interface(
                self.bus.get_object("org.kde.KWin", "/Scripting", introspect=False),
                "org.kde.kwin.Scripting")
            scripting.isScriptLoaded("")
            return scripting
        except dbus.DBusException:
            return None

    def run_script(self, code):
        """Runs a KWin script once. KWin reads and runs it a moment later, so it stays loaded:
        unloaded at once it may never run."""
        name = f"zumbeta-test-{next(self._scripts)}"
        path = os.path.join(self.scratch, name + ".js")
        with open(path, "w", encoding="utf-8") as file:
            file.write(_KWIN_NAMES + code)
        scripting = self._scripting()
        scripting.loadScript(path, name, signature="ss")
        scripting.start()

    def windows(self):
        """KWin's windows as its scripts see them."""
        marker = f"zumbeta-windows-{next(self._scripts)}:"
        self.run_script(_KWIN_WINDOWS_SCRIPT % {"marker": marker})

        def printed():
            with open(self._log_path, encoding="utf-8", errors="replace") as log:
                return next((line for line in log if marker in line), None)

        return json.loads(wait_until(printed, message="KWin's window list").split(marker, 1)[1])

    def window_state(self, title):
        window = next((w for w in self.windows() if w["caption"] == title), None)
        return window and {"focused": window["active"], "minimised": window["minimized"]}

    def minimise_focused_window(self):
        # What KWin's minimise button and shortcut do.
        self.run_script("activeWindow().minimized = true;")
