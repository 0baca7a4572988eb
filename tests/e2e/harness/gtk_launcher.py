"""A launcher as desktops have them, run as a program of its own: a GTK 3 window over the whole
screen that starts a desktop entry when a key is pressed in it (or on SIGUSR1, where a test has
no keyboard to press), through the display's launch context, so the compositor issues the
started program the activation token a real launcher hands on. It prints "launched", the
startup id the context gave ("none" when it gave none) and the started program's process id.

    python3 -m harness.gtk_launcher ENTRY.desktop
"""

import signal
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, Gio, GLib, Gtk  # noqa: E402


def launch(entry):
    context = Gdk.Display.get_default().get_app_launch_context()

    def launched(_context, _info, platform_data):
        startup_id = platform_data.lookup_value("startup-notification-id", None)
        print("launched", startup_id.get_string() if startup_id else "none",
              platform_data.lookup_value("pid", None).get_int32(), flush=True)

    context.connect("launched", launched)
    Gio.DesktopAppInfo.new_from_filename(entry).launch([], context)


def main():
    window = Gtk.Window(title="Launcher")
    # Over the whole screen, it covers every other window.
    window.fullscreen()
    window.connect("key-press-event", lambda *_: launch(sys.argv[1]))
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR1,
                         lambda: launch(sys.argv[1]) or GLib.SOURCE_CONTINUE)
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    Gtk.main()


if __name__ == "__main__":
    main()
