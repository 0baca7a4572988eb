"""What a window manager would send and be sent, on a desktop that has none (python3-xlib).

    with WindowManagerMessages(desktop) as messages:
        close_window(desktop, window.id)              # as Alt+F4 asks a program
        messages.attention_asked(window.id)           # _NET_WM_STATE_DEMANDS_ATTENTION added?

Programs address the window manager by client messages to the root window; a client listening on
the root for structure changes is sent them too.
"""

from Xlib import X, display
from Xlib.protocol import event

NET_WM_STATE_ADD = 1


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


class WindowManagerMessages:
    """Collects the client messages programs send to the root window while it is entered."""

    def __init__(self, desktop):
        self._display_name = desktop.env["DISPLAY"]
        self._connection = None
        self._messages = []

    def __enter__(self):
        self._connection = display.Display(self._display_name)
        self._connection.screen().root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self._connection.sync()
        return self

    def __exit__(self, *exc):
        self._connection.close()
        return False

    def messages(self):
        """[(window number, message type name, data)] received so far."""
        while self._connection.pending_events():
            received = self._connection.next_event()
            if received.type == X.ClientMessage:
                name = self._connection.get_atom_name(received.client_type)
                self._messages.append((received.window.id, name, list(received.data[1])))
        return list(self._messages)

    def attention_asked(self, window_id):
        attention = self._connection.intern_atom("_NET_WM_STATE_DEMANDS_ATTENTION")
        return any(window == _window_number(window_id) and name == "_NET_WM_STATE"
                   and data[0] == NET_WM_STATE_ADD and attention in data[1:3]
                   for window, name, data in self.messages())
