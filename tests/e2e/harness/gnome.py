"""GNOME Shell (43 and 48) on X11 with its AppIndicator extension (Ubuntu's default desktop),
headless on the test's own Xvfb, session bus and private system bus.

    with GnomeDesktop(extra_env=logind.env) as desktop:
        before = desktop.top_bar()                      # a picture of its status icons
        ...
        x, y = desktop.wait_for_new_top_bar_icon(before)  # where a new icon shows
        desktop.top_bar_change(before)                  # the centre of what changed, or None
        desktop.activate_icon(x, y)                     # the click that reaches its Activate

GNOME Shell draws the extension's icons and menus in its own stage: no X window of theirs to
find, only pixels of a screenshot. A machine where the shell cannot start (no GL at all) skips
the test in one line.
"""

import os
import re
import unittest

from harness.desktop import Desktop, wait_until
from harness.measured import require_measured
from harness.shells import StatusNotifierPanel

APPINDICATOR_EXTENSION = "ubuntu-appindicators@ubuntu.com"
# The shell's top bar is this tall at a scale of 1.
TOP_BAR_HEIGHT = 30


class GnomeDesktop(StatusNotifierPanel, Desktop):
    """gnome-shell --x11 as window manager and panel, with the AppIndicator extension: a
    StatusNotifierItem watcher and host whose icons show at the right of the top bar."""

    # As a hand's does: a starved GNOME Shell loses a click that comes at once after the
    # pointer entered a window.
    POINTER_REST = 0.5

    def __enter__(self):
        super().__enter__()
        try:
            self._start_shell()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def _start_shell(self):
        require_measured(["gnome-shell", "--version"], (48, 7),
                         "its AppIndicator extension's icon in the top bar")
        # Written into the dconf service this session bus starts, before the shell reads it.
        self.run(["gsettings", "set", "org.gnome.shell", "enabled-extensions",
                  f"['{APPINDICATOR_EXTENSION}']"], check=True)
        self.run(["gsettings", "set", "org.gnome.shell", "disable-user-extensions", "false"],
                 check=True)
        log_path = os.path.join(self.scratch, "gnome-shell.log")
        # Mesa's software renderer: Xvfb has no GPU behind it.
        self.env["LIBGL_ALWAYS_SOFTWARE"] = "1"
        with open(log_path, "w", encoding="utf-8") as log:
            shell = self._service(["gnome-shell", "--x11", "--replace"], stdout=log, stderr=log)

        def started():
            with open(log_path, encoding="utf-8", errors="replace") as log:
                # Logged once its start-up animation (into the overview) is over.
                return "GNOME Shell started at" in log.read() and self._status_tray_ready()

        wait_until(lambda: shell.poll() is not None or started(), timeout=60,
                   message="GNOME Shell with its AppIndicator extension")
        if shell.poll() is not None:
            with open(log_path, encoding="utf-8", errors="replace") as log:
                last = (log.read().strip().splitlines() or ["no output"])[-1]
            raise unittest.SkipTest(f"gnome-shell cannot start here: {last}")
        # It starts in the overview, which covers the windows; the shell leaves it when asked.
        self._shell_call("org.freedesktop.DBus.Properties.Set", "org.gnome.Shell",
                         "OverviewActive", "<false>")
        wait_until(lambda: "false" in self._shell_call("org.freedesktop.DBus.Properties.Get",
                                                       "org.gnome.Shell", "OverviewActive"),
                   message="the shell to leave the overview")
        # The running shell's major version: the extension it runs was made for it.
        self.shell_major = int(re.search(r"(\d+)\.", self._shell_call(
            "org.freedesktop.DBus.Properties.Get", "org.gnome.Shell", "ShellVersion")).group(1))

    def _shell_call(self, method, *args):
        return self.run(["gdbus", "call", "--session", "--dest", "org.gnome.Shell",
                         "--object-path", "/org/gnome/Shell", "--method", method, *args]).stdout

    # -- the top bar, where the extension draws the icons ----------------------------------------

    def _top_bar_area(self):
        """The right quarter of the top bar (x, width): the status icons, clear of the clock."""
        width = int(self.screen.split("x")[0])
        return width * 3 // 4, width // 4

    def top_bar(self):
        """The picture of the top bar's right quarter, as raw RGB bytes."""
        x, width = self._top_bar_area()
        return self.screen_area(x, 0, width, TOP_BAR_HEIGHT)

    def top_bar_change(self, before, after=None):
        """The screen point at the centre of the columns of the top bar's right quarter that
        differ between two of its pictures (the second one taken now when not given); None when
        they do not differ."""
        after = self.top_bar() if after is None else after
        x, width = self._top_bar_area()
        columns = [column for column in range(width)
                   if any(before[offset:offset + 3] != after[offset:offset + 3]
                          for offset in range(column * 3, len(after), width * 3))]
        if not columns or len(before) != len(after):
            return None
        return x + (columns[0] + columns[-1]) // 2, TOP_BAR_HEIGHT // 2

    def wait_for_new_top_bar_icon(self, before, timeout=20):
        """Where an icon that was not in the top bar's picture `before` shows, once its picture
        has settled."""
        def settled():
            first = self.top_bar()
            point = self.top_bar_change(before, first)
            return point if point and self.top_bar() == first else None

        return wait_until(settled, timeout=timeout, interval=0.3,
                          message="a new icon in the top bar")

    def activate_icon(self, x, y):
        """Clicks the icon at (x, y) the way the running extension calls Activate on an icon
        that exports no menu: one click with GNOME Shell 43's (46); a double click with 48's
        (59), where a single click only opens an exported menu and does nothing without one."""
        self.click(x, y, repeat=1 if self.shell_major <= 43 else 2)
