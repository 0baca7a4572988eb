"""The program's own windows on X, found by its process id, and its popup menu.

    x_window = main_window(desktop, program.pid)
    menu = open_menu(desktop, program.pid, x, y)   # a right click there
    hide_through_menu(desktop, program.pid, x, y)
    window_icons(desktop, x_window.id)             # {(64, 64): ARGB bytes, ...}
"""

import struct

from Xlib import X, display

from harness import tray
from harness.desktop import wait_until


def program_windows(desktop, pid, visible=False):
    """The ids (decimal, as xdotool gives them) of the program's windows."""
    args = ["xdotool", "search"] + (["--onlyvisible"] if visible else []) + ["--pid", str(pid)]
    return set(desktop.run(args).stdout.split())


def main_window(desktop, pid, scale=1):
    """The program's main window on X: its top-level window of the designed size (in pixels of
    a screen scaled by `scale`)."""
    def find():
        ids = program_windows(desktop, pid)
        return next((w for w in tray.windows(desktop)
                     if w.depth == 1 and str(int(w.id, 16)) in ids and w.name == "Zumbeta"
                     and (w.width, w.height) == (145 * scale, 127 * scale)), None)

    return wait_until(find, timeout=20, message="the main window on X")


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


def hide_through_menu(desktop, pid, x, y):
    """Picks the menu's first item, "Minimizar a la barra de notificación"."""
    menu = open_menu(desktop, pid, x, y)
    # Nothing is highlighted when the menu opens; Down reaches the first item.
    desktop.key("Down")
    desktop.key("Return")
    wait_for_menu_to_close(desktop, pid, menu)


def window_icons(desktop, window_id):
    """{(width, height): ARGB bytes} of a window's _NET_WM_ICON, as an item sends its pixmaps."""
    connection = display.Display(desktop.env["DISPLAY"])
    try:
        window = connection.create_resource_object("window", int(window_id, 16))
        values = list(window.get_full_property(connection.intern_atom("_NET_WM_ICON"),
                                               X.AnyPropertyType).value)
    finally:
        connection.close()
    icons = {}
    while values:
        width, height = values[0], values[1]
        pixels = values[2:2 + width * height]
        icons[(width, height)] = b"".join(struct.pack(">I", p & 0xFFFFFFFF) for p in pixels)
        values = values[2 + width * height:]
    return icons
