#!/usr/bin/python3
"""Opening the settings dialogs: from the shortcut's key press to the dialog mapped on the X
server, the first opening (which builds the dialog) and the second.

    /usr/bin/python3 bench/bench_dialog_open.py --build-dir build/NAME [--runs N] [--json FILE]

The key goes to the main window through XTEST (xdotool), the moment the dialog is mapped comes
from X's MapNotify event. Each run starts a new program, accessibility off. There is no goal
of its own: a first opening should stay within what a person takes as at once (about 100 ms).
"""

import collections
import sys
import time

import benchlib
from harness.desktop import wait_until

DIALOGS = (
    ("alarm time", "ctrl+a", "Configuración de la alarma"),
    ("action", "ctrl+c", "Configuración de la acción"),
)
OPENINGS = ("first", "second")


def window_id(desktop, title):
    found = desktop.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"]).stdout
    return next(iter(found.split()), None)


def open_and_close(desktop, watcher, main_window, key, title):
    """Milliseconds from the key press to the dialog mapped; the dialog is then cancelled."""
    desktop.run(["xdotool", "windowfocus", "--sync", main_window], check=True)
    since = watcher.mark()
    pressed = time.monotonic()
    desktop.run(["xdotool", "key", key], check=True)
    mapped = watcher.wait_for(title, since)
    dialog = wait_until(lambda: window_id(desktop, title), timeout=10, message=title)
    desktop.run(["xdotool", "windowfocus", "--sync", dialog], check=True)
    desktop.run(["xdotool", "key", "Escape"], check=True)
    wait_until(lambda: window_id(desktop, title) is None, timeout=10,
               message=f"{title} closed")
    return (mapped - pressed) * 1000


def main():
    options = benchlib.parser(__doc__).parse_args()
    zumbeta = benchlib.subjects(options.build_dir)[0]
    benchlib.header(options, "settings dialogs, key press to dialog mapped")
    samples = collections.defaultdict(list)
    with benchlib.desktop() as desktop:
        watcher = benchlib.MapWatcher(desktop)
        try:
            for number in range(options.runs + 1):
                since = watcher.mark()
                program = benchlib.start(desktop, zumbeta, False)
                try:
                    watcher.wait_for(zumbeta.title, since)
                    time.sleep(1.0)  # past the first pass
                    main_window = window_id(desktop, zumbeta.title)
                    for opening in OPENINGS:
                        for name, key, title in DIALOGS:
                            took = open_and_close(desktop, watcher, main_window, key, title)
                            if number > 0:
                                samples[(name, opening)].append(took)
                finally:
                    program.stop()
        finally:
            watcher.stop()

    figures = {}
    for name, _key, _title in DIALOGS:
        for opening in OPENINGS:
            stats = benchlib.summary(samples[(name, opening)])
            figures[f"{name}, {opening} opening"] = stats
            print(f"  {name} dialog, {opening} opening: {benchlib.spread(stats, 1, ' ms')}")
    benchlib.write_json(options, {"dialog_open": figures})
    return 0


if __name__ == "__main__":
    sys.exit(main())
