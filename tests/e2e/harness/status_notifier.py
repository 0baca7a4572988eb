"""A StatusNotifierItem watcher with a registered host, of the tests' own, on a Desktop's session
bus: with it Qt shows tray icons as StatusNotifierItems (over D-Bus) instead of XEmbed.

    with StatusNotifierWatcher(desktop) as watcher:
        program = desktop.start_zumbeta()
        ...
        service = watcher.wait_for_item()
        item = StatusNotifierItem(service)
        item.title(), item.tooltip_title(), item.pixmaps(), item.activate()

The watcher runs in a process of its own (it needs a main loop to see items come and go); the
test reads it and the items with plain blocking calls. `python3 status_notifier.py` is that
process.
"""

import os
import subprocess
import sys

import dbus

from harness.desktop import wait_until
from harness.processes import stop

WATCHER_NAME = "org.kde.StatusNotifierWatcher"
WATCHER_PATH = "/StatusNotifierWatcher"
ITEM_INTERFACE = "org.kde.StatusNotifierItem"
ITEM_PATH = "/StatusNotifierItem"
PROPERTIES = "org.freedesktop.DBus.Properties"


class StatusNotifierWatcher:
    """The watcher process on the desktop's session bus (a context manager)."""

    def __init__(self, desktop):
        self.desktop = desktop
        self._process = None
        self._bus = None

    def __enter__(self):
        self._process = subprocess.Popen(
            ["/usr/bin/python3", os.path.abspath(__file__)], env=self.desktop.env,
            stdin=subprocess.DEVNULL)
        self._bus = dbus.bus.BusConnection(self.desktop.env["DBUS_SESSION_BUS_ADDRESS"])
        wait_until(lambda: self._bus.name_has_owner(WATCHER_NAME), timeout=20,
                   message="the status notifier watcher")
        return self

    def __exit__(self, *exc):
        stop(self._process)
        if self._bus is not None:
            self._bus.close()
        return False

    @property
    def bus(self):
        return self._bus

    def items(self):
        watcher = self._bus.get_object(WATCHER_NAME, WATCHER_PATH)
        return [str(item) for item in watcher.Get(WATCHER_NAME, "RegisteredStatusNotifierItems",
                                                  dbus_interface=PROPERTIES)]

    def wait_for_item(self, timeout=15):
        return wait_until(lambda: next(iter(self.items()), None), timeout=timeout,
                          message="a registered status notifier item")

    def wait_for_no_item(self, timeout=15):
        wait_until(lambda: not self.items(), timeout=timeout,
                   message="the status notifier item to go away")


class StatusNotifierItem:
    """One registered item, read and used as a panel would."""

    def __init__(self, bus, service):
        self._bus = bus
        self._service = service
        self._object = bus.get_object(service, ITEM_PATH)

    def property(self, name):
        return self._object.Get(ITEM_INTERFACE, name, dbus_interface=PROPERTIES)

    def title(self):
        return str(self.property("Title"))

    def tooltip_title(self):
        # ToolTip is (icon name, icon pixmaps, title, description).
        return str(self.property("ToolTip")[2])

    def pixmaps(self):
        """{(width, height): ARGB bytes} of the item's icon."""
        return {(int(w), int(h)): bytes(data) for w, h, data in self.property("IconPixmap")}

    def activate(self, x=0, y=0):
        self._object.Activate(x, y, dbus_interface=ITEM_INTERFACE)

    def context_menu(self, x=0, y=0):
        self._object.ContextMenu(x, y, dbus_interface=ITEM_INTERFACE)

    def menu_path(self):
        """The object path of the menu the item exports for a panel to draw, "/NO_DBUSMENU" when
        it exports none."""
        return str(self.property("Menu"))

    def is_menu(self):
        """Whether the item asks panels to open its menu on a plain click (ItemIsMenu)."""
        return bool(self.property("ItemIsMenu"))


def _serve():
    import dbus.mainloop.glib
    import dbus.service
    from gi.repository import GLib

    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()

    introspection = f"""<!DOCTYPE node PUBLIC "-//freedesktop//DTD D-BUS Object Introspection 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd">
<node>
  <interface name="{WATCHER_NAME}">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
  <interface name="org.freedesktop.DBus.Properties">
    <method name="Get"><arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="v" direction="out"/></method>
    <method name="GetAll"><arg type="s" direction="in"/><arg type="a{{sv}}" direction="out"/></method>
  </interface>
  <interface name="org.freedesktop.DBus.Introspectable">
    <method name="Introspect"><arg type="s" direction="out"/></method>
  </interface>
</node>"""

    class Watcher(dbus.service.Object):
        def __init__(self):
            super().__init__(bus, WATCHER_PATH)
            self.items = []
            bus.add_signal_receiver(self.owner_changed, "NameOwnerChanged",
                                    "org.freedesktop.DBus", "org.freedesktop.DBus",
                                    "/org/freedesktop/DBus")

        def owner_changed(self, name, _old, new):
            if not new and name in self.items:
                self.items.remove(name)
                self.StatusNotifierItemUnregistered(name)

        @dbus.service.method(WATCHER_NAME, in_signature="s", sender_keyword="sender")
        def RegisterStatusNotifierItem(self, service, sender=None):
            # Some items give only their object path; their bus name is the caller's.
            name = sender if service.startswith("/") else str(service)
            if name not in self.items:
                self.items.append(name)
                self.StatusNotifierItemRegistered(name)

        @dbus.service.method(WATCHER_NAME, in_signature="s")
        def RegisterStatusNotifierHost(self, _service):
            pass

        @dbus.service.signal(WATCHER_NAME, signature="s")
        def StatusNotifierItemRegistered(self, _service):
            pass

        @dbus.service.signal(WATCHER_NAME, signature="s")
        def StatusNotifierItemUnregistered(self, _service):
            pass

        @dbus.service.signal(WATCHER_NAME)
        def StatusNotifierHostRegistered(self):
            pass

        def properties(self):
            return {
                "RegisteredStatusNotifierItems": dbus.Array(self.items, signature="s"),
                "IsStatusNotifierHostRegistered": dbus.Boolean(True),
                "ProtocolVersion": dbus.Int32(0),
            }

        @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
        def Get(self, _interface, name):
            return self.properties()[str(name)]

        @dbus.service.method(PROPERTIES, in_signature="s", out_signature="a{sv}")
        def GetAll(self, _interface):
            return self.properties()

        # Qt reads the properties through introspection, which dbus-python leaves out.
        @dbus.service.method("org.freedesktop.DBus.Introspectable", out_signature="s")
        def Introspect(self):
            return introspection

    watcher = Watcher()
    # The host: a panel would own a name like this one and register it.
    bus.request_name(f"org.kde.StatusNotifierHost-{os.getpid()}")
    bus.request_name(WATCHER_NAME)
    watcher.StatusNotifierHostRegistered()
    GLib.MainLoop().run()


if __name__ == "__main__":
    sys.exit(_serve())
