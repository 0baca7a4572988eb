"""What the benchmark scripts share: the programs measured, their desktop, and the statistics.

Every figure of Zumbeta is a ratio to the bare Qt floor (bench/floor) measured in the same run,
the programs started in turn (A B A B ...) after one warm-up round that is not counted.

    parser = benchlib.parser(__doc__)
    options = parser.parse_args()
    subjects = benchlib.subjects(options.build_dir, options.peers)
    with benchlib.desktop() as desktop:
        for subject, accessibility in benchlib.rounds(subjects, options):
            ...
"""

import argparse
import collections
import contextlib
import json
import os
import re
import shutil
import statistics
import subprocess
import threading
import time

from harness.desktop import Desktop
from harness.system_bus import MockLogind

# The variables by which Desktop switches accessibility on; a normal user's program has none.
ACCESSIBILITY_KEYS = ("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "QT_ACCESSIBILITY")
PEER_PACKAGES = ("gnome-clocks", "alarm-clock-applet")
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


class Subject(collections.namedtuple("Subject", "name command title env hide_key",
                                     defaults=(None,))):
    """A program measured: its command, the title of the window that shows it is up, and the key
    that hides that window into the tray (None: it has none)."""


def subjects(build_dir, peers=False):
    build_dir = os.path.abspath(build_dir)
    found = [
        Subject("zumbeta", [os.path.join(build_dir, "app", "zumbeta")], "Zumbeta", {}, "ctrl+o"),
        Subject("floor", [os.path.join(build_dir, "bench", "floor", "floor")], "Floor", {},
                "ctrl+o"),
    ]
    if peers:
        install_peers()
        # In-memory settings: the scratch desktop has no dconf service to keep them.
        settings = {"GSETTINGS_BACKEND": "memory"}
        found += [
            Subject("gnome-clocks", ["gnome-clocks"], "Clocks", settings),
            # Its list window; "Alarm Clock" names its tray icon, which maps inside the tray host.
            Subject("alarm-clock-applet", ["alarm-clock-applet"], "Alarms", settings),
        ]
    for subject in found:
        if not shutil.which(subject.command[0]):
            raise SystemExit(f"{subject.command[0]} is missing: build it (or install it) first")
    return found


def install_peers():
    missing = [p for p in PEER_PACKAGES if not shutil.which(p)]
    if not missing:
        return
    env = {**os.environ, "DEBIAN_FRONTEND": "noninteractive"}
    # Other installs may be running: wait for the package lock rather than fail.
    apt = ["apt-get", "-o", "DPkg::Lock::Timeout=900"]
    subprocess.run([*apt, "update"], env=env, check=True, stdout=subprocess.DEVNULL)
    subprocess.run([*apt, "install", "-y", "--no-install-recommends", *missing], env=env,
                   check=True, stdout=subprocess.DEVNULL)


def build_type(build_dir):
    with open(os.path.join(build_dir, "CMakeCache.txt"), encoding="utf-8") as cache:
        match = re.search(r"^CMAKE_BUILD_TYPE:\w+=(.*)$", cache.read(), re.M)
    return match.group(1) if match and match.group(1) else "(none)"


def parser(doc, runs=5):
    result = argparse.ArgumentParser(description=doc.splitlines()[0])
    result.add_argument("--build-dir", required=True, help="a Release build with ZUMBETA_TESTS")
    result.add_argument("--runs", type=int, default=runs, help="counted runs of each program")
    result.add_argument("--peers", action="store_true",
                        help="also measure gnome-clocks and alarm-clock-applet "
                        "(installed when missing)")
    result.add_argument("--accessibility", choices=("off", "on", "both"), default="both",
                        help="start the programs with accessibility off (a normal user), on, "
                        "or both")
    result.add_argument("--json", help="also write the figures to this file, for run_all.py")
    return result


def modes(options):
    return {"off": [False], "on": [True], "both": [False, True]}[options.accessibility]


def rounds(subjects_, options):
    """(round, subject, accessibility) in turn: one warm-up round (round 0), then the counted
    ones, each round starting every program once in every accessibility mode."""
    for number in range(options.runs + 1):
        for accessibility in modes(options):
            for subject in subjects_:
                yield number, subject, accessibility


def mode_name(accessibility):
    return "accessibility on" if accessibility else "accessibility off"


@contextlib.contextmanager
def desktop(extra_env=None, tray=False):
    """A Desktop whose programs reach only a mock logind, never the machine's; with `tray`, it has
    a notification area."""
    with MockLogind() as logind, Desktop(tray=tray, extra_env={**(extra_env or {}),
                                                               **logind.env}) as scratch:
        yield scratch


def start(desktop_, subject, accessibility):
    """Starts a subject on the desktop, with or without accessibility."""
    saved = {} if accessibility else {
        key: desktop_.env.pop(key) for key in ACCESSIBILITY_KEYS if key in desktop_.env}
    try:
        return desktop_.start(subject.command, env=subject.env, name=subject.name)
    finally:
        desktop_.env.update(saved)


class MapWatcher:
    """Notes when each top-level window is mapped, from X's own events (xev on the root window's
    substructure), so waiting for a window costs no polling delay."""

    def __init__(self, desktop_):
        self._desktop = desktop_
        # stdbuf: xev's output is a pipe here and would otherwise come in 4-kB blocks.
        self._process = subprocess.Popen(
            ["stdbuf", "-oL", "xev", "-root", "-event", "substructure"], env=desktop_.env,
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self._maps = []  # (monotonic time, window id)
        self._changed = threading.Condition()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        arrived = None
        for line in self._process.stdout:
            if line.startswith("MapNotify event"):
                arrived = time.monotonic()
                continue
            match = re.search(r"event 0x[0-9a-f]+, window (0x[0-9a-f]+)", line)
            if arrived is not None and match:
                with self._changed:
                    self._maps.append((arrived, match.group(1)))
                    self._changed.notify_all()
                arrived = None

    def mark(self):
        """A point after which wait_for() looks."""
        with self._changed:
            return len(self._maps)

    def wait_for(self, title, since, timeout=30.0):
        """The monotonic time at which a window titled `title` was first mapped after `since`."""
        return self.wait_for_window(title, since, timeout)[0]

    def wait_for_window(self, title, since, timeout=30.0):
        """(monotonic time, window id) of the first window titled `title` mapped after `since`."""
        deadline = time.monotonic() + timeout
        checked = since
        with self._changed:
            while True:
                for stamp, window in self._maps[checked:]:
                    if self._title(window) == title:
                        return stamp, window
                checked = len(self._maps)
                remaining = deadline - time.monotonic()
                if remaining <= 0:
                    raise TimeoutError(f"no window {title!r} was mapped")
                self._changed.wait(remaining)

    def _title(self, window):
        output = self._desktop.run(["xprop", "-id", window, "_NET_WM_NAME", "WM_NAME"]).stdout
        match = re.search(r'= "(.*)"', output)
        return match.group(1) if match else None

    def stop(self):
        self._process.terminate()
        self._process.wait()


def hide_window(desktop_, subject, window, timeout=10.0):
    """Hides the subject's window into the tray with its own key, as a person would: the window
    takes the keyboard focus, the key is pressed, and the window is unmapped."""
    desktop_.run(["xdotool", "windowfocus", "--sync", window], check=True)
    desktop_.key(subject.hide_key)
    deadline = time.monotonic() + timeout
    while "IsUnMapped" not in desktop_.run(["xwininfo", "-id", window]).stdout:
        if time.monotonic() > deadline:
            raise TimeoutError(f"{subject.name} did not hide its window")
        time.sleep(0.1)


# -- reading /proc ----------------------------------------------------------------------------


def read(path):
    with open(path, encoding="utf-8", errors="replace") as file:
        return file.read()


def footprint_kib(pid):
    """{"Rss": kB, "Pss": kB, ...} of a process, from smaps_rollup."""
    fields = {}
    for line in read(f"/proc/{pid}/smaps_rollup").splitlines()[1:]:
        key, value = line.split(":", 1)
        fields[key] = int(value.split()[0])
    return fields


def cpu_seconds(pid):
    """utime + stime of the whole process, in seconds (clock-tick resolution)."""
    # The command name may hold spaces; the fields after it are fixed.
    fields = read(f"/proc/{pid}/stat").rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS


def threads(pid):
    """{tid: (name, voluntary switches, involuntary switches, run time ns)} of every thread."""
    result = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        base = f"/proc/{pid}/task/{tid}"
        try:
            status = dict(line.split(":\t", 1) for line in read(base + "/status").splitlines()
                          if ":\t" in line)
            run_ns = int(read(base + "/schedstat").split()[0])
            result[int(tid)] = (read(base + "/comm").strip(),
                                int(status["voluntary_ctxt_switches"]),
                                int(status["nonvoluntary_ctxt_switches"]), run_ns)
        except (FileNotFoundError, ProcessLookupError):
            continue  # a thread that ended while we looked
    return result


# -- figures ----------------------------------------------------------------------------------


def summary(values):
    """{"median", "min", "max", "values"} of a list of numbers."""
    return {"median": statistics.median(values), "min": min(values), "max": max(values),
            "values": list(values)}


def ratio(value, floor):
    return value / floor if floor else float("nan")


def spread(stats, digits=1, unit=""):
    return (f"{stats['median']:.{digits}f}{unit} ({stats['min']:.{digits}f}–"
            f"{stats['max']:.{digits}f})")


def write_json(options, figures):
    if options.json:
        with open(options.json, "w", encoding="utf-8") as file:
            json.dump(figures, file, indent=1)


def header(options, what):
    print(f"{what}: {options.runs} counted runs after a warm-up, programs in turn; "
          f"build type {build_type(options.build_dir)}")

