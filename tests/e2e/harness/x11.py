"""What a window manager sends a program and reads from it, on a desktop that has none
(python3-xlib).

    close_window(desktop, window.id)   # as Alt+F4 asks a program
    urgent(desktop, window.id)         # the urgency hint in WM_HINTS?
"""

from Xlib import X, Xutil, display
from Xlib.protocol import event


def _window_number(window_id):
    return int(str(window_id), 0)


def close_window(desktop, window_id):
    """Sends WM_DELETE_WINDOW, as a window manager does for Alt+F4 or a taskbar's close. One sent
    in the first second after the window is mapped can be missed."""
    connection = display.Display(desktop.env["DISPLAY"])
    try:
        window = connection.create_resource_object("window", _window_number(window_id))
        protocols = connection.intern_atom("WM_PROTOCOLS")
        delete = connection.intern_atom("WM_DELETE_WINDOW")
        message = event.ClientMessage(window=window, client_type=protocols,
                                      data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        window.send_event(message, event_mask=X.NoEventMask)
        connection.sync()
    finally:
        connection.close()


def urgent(desktop, window_id):
    """Whether the window's WM_HINTS carry the urgency hint, the taskbar's attention mark."""
    connection = display.Display(desktop.env["DISPLAY"])
    try:
        window = connection.create_resource_object("window", _window_number(window_id))
        hints = window.get_wm_hints()
        return bool(hints and hints.flags & Xutil.UrgencyHint)
    finally:
        connection.close()
