"""Real desktop shells from Debian's packages, headless, on a test's own display and buses.

    with XfceDesktop() as desktop:      # Xvfb, xfwm4 and xfce4-panel with its status tray
        ...
    with SwayDesktop() as desktop:      # headless sway, a tiling Wayland compositor
        desktop.sway_tree(), desktop.sway_windows()

Each is a Desktop (harness.desktop): the same session bus, accessibility bus and scratch folders;
programs started on it reach that shell. None reaches the machine's own buses.
"""

import glob
import json
import os
import pwd
import subprocess

from harness.desktop import Desktop, wait_until

_XFCE_PANEL_CHANNEL = """<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="32"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
"""


class StatusNotifierPanel:
    """A desktop whose panel hosts StatusNotifierItems, with its watcher on the session bus."""

    def _watcher_property(self, name):
        return self.run(["dbus-send", "--session", "--print-reply",
                         "--dest=org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                         "org.freedesktop.DBus.Properties.Get",
                         "string:org.kde.StatusNotifierWatcher", f"string:{name}"]).stdout

    def _status_tray_ready(self):
        return "boolean true" in self._watcher_property("IsStatusNotifierHostRegistered")

    def status_items(self):
        """The panel watcher's answer naming the items it shows, as text."""
        return self._watcher_property("RegisteredStatusNotifierItems")


class XfceDesktop(StatusNotifierPanel, Desktop):
    """Xfce 4.18: xfwm4 and a panel whose only plugin is the status tray, a StatusNotifierItem
    host (the watcher lives in the panel) that also takes XEmbed icons."""

    def __init__(self, **kwargs):
        kwargs["tray"] = False
        super().__init__(**kwargs)

    def __enter__(self):
        super().__enter__()
        try:
            self._start_xfce()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def _start_xfce(self):
        channels = os.path.join(self.env["XDG_CONFIG_HOME"], "xfce4", "xfconf",
                                "xfce-perchannel-xml")
        os.makedirs(channels)
        with open(os.path.join(channels, "xfce4-panel.xml"), "w", encoding="utf-8") as channel:
            channel.write(_XFCE_PANEL_CHANNEL)
        xfconfd = glob.glob("/usr/lib/*/xfce4/xfconf/xfconfd")[0]
        log = open(os.path.join(self.scratch, "xfce.log"), "w", encoding="utf-8")
        self._service([xfconfd], stdout=log, stderr=log)
        self._service(["xfwm4", "--replace", "--compositor=off"], stdout=log, stderr=log)
        wait_until(lambda: self._window_manager_named("xfwm4"), timeout=30, message="xfwm4")
        self._service(["xfce4-panel", "--disable-wm-check"], stdout=log, stderr=log)
        log.close()
        wait_until(self._status_tray_ready, timeout=40, message="the panel's status tray")

    def _window_manager_named(self, name):
        check = self.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]).stdout.split()
        if not check or not check[-1].startswith("0x"):
            return False
        return name in self.run(["xprop", "-id", check[-1], "_NET_WM_NAME"]).stdout.lower()


_SWAY_CONFIG = """xwayland disable
output HEADLESS-1 resolution 1280x800 position 0 0
default_border pixel 2
"""

# sway refuses to run as root; it runs as this user, with folders of its own.
_SWAY_USER = "nobody"


class SwayDesktop(Desktop):
    """sway 1.7, headless: a tiling compositor. Programs started on it are Wayland clients and
    see no X display; `sway_windows()` lists its windows as `swaymsg -t get_tree` shows them."""

    def _start_x(self):
        user = pwd.getpwnam(_SWAY_USER)
        # The scratch folder is the test's alone; sway only needs to pass through it.
        os.chmod(self.scratch, 0o711)
        home = os.path.join(self.scratch, "sway")
        runtime = os.path.join(home, "runtime")
        os.makedirs(runtime, mode=0o700)
        config = os.path.join(home, "config")
        with open(config, "w", encoding="ascii") as file:
            file.write(_SWAY_CONFIG)
        for path in (home, runtime, config):
            os.chown(path, user.pw_uid, user.pw_gid)
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": home,
            "XDG_RUNTIME_DIR": runtime,
            "WLR_BACKENDS": "headless",
            "WLR_HEADLESS_OUTPUTS": "1",
            "WLR_LIBINPUT_NO_DEVICES": "1",
            "WLR_RENDERER": "pixman",
        }
        log = open(os.path.join(self.scratch, "sway.log"), "w", encoding="utf-8")
        process = subprocess.Popen(
            ["setpriv", f"--reuid={user.pw_uid}", f"--regid={user.pw_gid}", "--clear-groups",
             "sway", "-c", config],
            env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log, start_new_session=True)
        log.close()
        self._services.append(process)
        socket = wait_until(lambda: next(iter(glob.glob(os.path.join(runtime, "wayland-[0-9]"))),
                                         None), timeout=20, message="sway's socket")
        self.sway_socket = wait_until(
            lambda: next(iter(glob.glob(os.path.join(runtime, "sway-ipc.*.sock"))), None),
            timeout=20, message="sway's IPC socket")
        # An absolute WAYLAND_DISPLAY reaches a socket outside the client's runtime folder.
        self.env["WAYLAND_DISPLAY"] = socket
        self.env["QT_QPA_PLATFORM"] = "wayland"
        wait_until(lambda: self.swaymsg("-t", "get_outputs").returncode == 0, timeout=20,
                   message="sway's outputs")

    def swaymsg(self, *args):
        return self.run(["swaymsg", "-s", self.sway_socket, *args])

    def sway_tree(self):
        return json.loads(self.swaymsg("-t", "get_tree").stdout)

    def sway_windows(self):
        """Every window (view) of the tree, tiled or floating, as sway describes it."""
        found = []

        def walk(node):
            if node.get("pid") is not None:
                found.append(node)
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)

        walk(self.sway_tree())
        return found
