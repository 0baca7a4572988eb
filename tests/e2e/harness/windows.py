"""The program's own windows on X, found by its process id, its popup menu, and what a window
manager sends a program and reads from it, on a desktop that has none (python3-xlib).

    x_window = main_window(desktop, program.pid)
    menu = open_menu(desktop, program.pid, x, y)   # a right click there
    hide_through_menu(desktop, program.pid, x, y)
    window_icons(desktop, x_window.id)             # {(64, 64): ARGB bytes, ...}
    close_window(desktop, x_window.id)             # as Alt+F4 asks a program
    urgent(desktop, x_window.id)                   # the urgency hint in WM_HINTS?
    minimised(desktop, x_window.id)                # iconic in WM_STATE?
    active_window(desktop)                         # _NET_ACTIVE_WINDOW, as xdotool gives it
"""

import contextlib
import struct
import time

from Xlib import X, Xutil, display
from Xlib.protocol import event

from harness import tray
from harness.desktop import wait_until
from harness.device_pixels import device


def program_windows(desktop, pid, visible=False):
    """The ids (decimal, as xdotool gives them) of the program's windows."""
    return set(desktop.search_windows(*(["--onlyvisible"] if visible else []), "--pid", str(pid)))


def main_window(desktop, pid, scale=1):
    """The program's main window on X: its top-level window of the designed size (in pixels of
    a screen scaled by `scale`, rounded as Qt rounds)."""
    def find():
        ids = program_windows(desktop, pid)
        return next((w for w in tray.windows(desktop)
                     if w.depth == 1 and str(int(w.id, 16)) in ids and w.name == "Zumbeta"
                     and (w.width, w.height) == (device(145, scale), device(127, scale))), None)

    # As long as a sanitizer build on a loaded machine may take to show it.
    return wait_until(find, timeout=40, message="the main window on X")


def open_menu(desktop, pid, x, y, button=3):
    """Clicks at (x, y) and waits for the program's popup menu to show."""
    before = program_windows(desktop, pid, visible=True)
    desktop.click(x, y, button=button)
    return wait_until(
        lambda: next(iter(program_windows(desktop, pid, visible=True) - before), None),
        timeout=15, message="the context menu")


def wait_for_menu_to_close(desktop, pid, menu):
    wait_until(lambda: menu not in program_windows(desktop, pid, visible=True),
               message="the menu to close")


# The moment a person takes to reach for the tray icon once the window has gone. Qt on X lets
# the hidden window stay the active one for 0.4 s after it lost the focus, and a menu the
# program opens before then closes as the application turns inactive.
REACHING_FOR_THE_ICON = 1.0


def hide_through_menu(desktop, pid, x, y):
    """Picks the menu's first item, "Minimizar a la barra de notificación", and pauses as a
    person does before reaching for the icon."""
    menu = open_menu(desktop, pid, x, y)
    # Nothing is highlighted when the menu opens; Down reaches the first item.
    desktop.key("Down")
    desktop.key("Return")
    wait_for_menu_to_close(desktop, pid, menu)
    time.sleep(REACHING_FOR_THE_ICON)


@contextlib.contextmanager
def _x_window(desktop, window_id):
    """A connection of its own to the desktop's display and the window of that id (hexadecimal
    as xwininfo gives it, or decimal as xdotool does) on it."""
    connection = display.Display(desktop.env["DISPLAY"])
    try:
        yield connection, connection.create_resource_object("window", int(str(window_id), 0))
    finally:
        connection.close()


def close_window(desktop, window_id):
    """Sends WM_DELETE_WINDOW, as a window manager does for Alt+F4 or a taskbar's close. One sent
    in the first second after the window is mapped can be missed."""
    with _x_window(desktop, window_id) as (connection, window):
        protocols = connection.intern_atom("WM_PROTOCOLS")
        delete = connection.intern_atom("WM_DELETE_WINDOW")
        message = event.ClientMessage(window=window, client_type=protocols,
                                      data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        window.send_event(message, event_mask=X.NoEventMask)
        connection.sync()


def active_window(desktop):
    """The id (decimal, as xdotool gives it) of the window the window manager made active."""
    return desktop.run(["xdotool", "getactivewindow"]).stdout.strip()


def minimised(desktop, window_id):
    """Whether the window manager keeps the window iconic (ICCCM's WM_STATE)."""
    with _x_window(desktop, window_id) as (_, window):
        state = window.get_wm_state()
        return bool(state and state.state == Xutil.IconicState)


def urgent(desktop, window_id):
    """Whether the window's WM_HINTS carry the urgency hint, the taskbar's attention mark."""
    with _x_window(desktop, window_id) as (_, window):
        hints = window.get_wm_hints()
        return bool(hints and hints.flags & Xutil.UrgencyHint)


def window_icons(desktop, window_id):
    """{(width, height): ARGB bytes} of a window's _NET_WM_ICON, as an item sends its pixmaps."""
    with _x_window(desktop, window_id) as (connection, window):
        values = list(window.get_full_property(connection.intern_atom("_NET_WM_ICON"),
                                               X.AnyPropertyType).value)
    icons = {}
    while values:
        width, height = values[0], values[1]
        pixels = values[2:2 + width * height]
        icons[(width, height)] = b"".join(struct.pack(">I", p & 0xFFFFFFFF) for p in pixels)
        values = values[2 + width * height:]
    return icons



def server_time(desktop):
    """The X server's time now, as a launcher stamps a startup id with it: the time of a
    property change on a window of our own."""
    connection = display.Display(desktop.env["DISPLAY"])
    try:
        window = connection.screen().root.create_window(0, 0, 1, 1, 0, X.CopyFromParent,
                                                        event_mask=X.PropertyChangeMask)
        window.change_property(connection.intern_atom("_ZUMBETA_TIME"),
                               connection.intern_atom("STRING"), 8, b"")
        while True:
            received = connection.next_event()
            if received.type == X.PropertyNotify:
                return received.time
    finally:
        connection.close()
