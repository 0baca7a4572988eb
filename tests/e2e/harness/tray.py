"""The notification area of a Desktop(tray=True): trayer's panel, the icons embedded in it, and
pictures of them.

    panel = tray.panel(desktop)
    icon = tray.wait_for_icon(desktop, "zumbeta")
    desktop.click(*icon.center())
    tray.wait_for_no_icon(desktop)

Windows are read from `xwininfo -root -tree`, which lists every window (mapped or not) with its
name, class and geometry; an icon embedded by XEmbed sits in a socket window of the panel.
"""

import collections
import re
import subprocess

from harness.desktop import wait_until

# "   0x600015 "Zumbeta": ("zumbeta" "Zumbeta")  22x30+0+0  +1257+1"
_TREE_LINE = re.compile(
    r"^(?P<indent>\s*)(?P<id>0x[0-9a-f]+) (?:\"(?P<name>.*)\"|\(has no name\)): "
    r"\((?P<classes>[^)]*)\)\s+(?P<width>\d+)x(?P<height>\d+)[+-]-?\d+[+-]-?\d+\s+"
    r"\+(?P<x>-?\d+)\+(?P<y>-?\d+)"
)


class Window(collections.namedtuple("Window", "id name classes x y width height depth")):
    """One window of the tree; x and y are its position on the screen."""

    @property
    def instance(self):
        return self.classes[0] if self.classes else None

    def center(self):
        return self.x + self.width // 2, self.y + self.height // 2

    def crop(self):
        """The window's area as an imagemagick geometry."""
        return f"{self.width}x{self.height}+{self.x}+{self.y}"


def windows(desktop):
    """Every window below the root, in tree order; depth 1 is a top-level window."""
    found = []
    for line in desktop.window_tree().splitlines():
        match = _TREE_LINE.match(line)
        if not match:
            continue
        found.append(
            Window(
                id=match["id"],
                name=match["name"],
                classes=tuple(re.findall(r'"([^"]*)"', match["classes"])),
                x=int(match["x"]),
                y=int(match["y"]),
                width=int(match["width"]),
                height=int(match["height"]),
                depth=(len(match["indent"]) - 2) // 3,
            )
        )
    return found


def window(desktop, window_id):
    """The window of that id (hexadecimal as xwininfo gives it, or decimal as xdotool does)."""
    number = int(str(window_id), 0)
    return next(w for w in windows(desktop) if int(w.id, 16) == number)


def _subtree(all_windows, root):
    start = all_windows.index(root)
    inside = []
    for below in all_windows[start + 1:]:
        if below.depth <= root.depth:
            break
        inside.append(below)
    return inside


_PANEL_CLASS = ("panel", "trayer")


def _find_panel(all_windows):
    return next((w for w in all_windows if w.classes == _PANEL_CLASS), None)


def panel(desktop):
    """trayer's panel, or None while it is not there."""
    return _find_panel(windows(desktop))


def icons(desktop):
    """The client windows embedded in trayer's panel. trayer's own socket windows carry no
    class; every toolkit's icon window does."""
    all_windows = windows(desktop)
    host = _find_panel(all_windows)
    if host is None:
        raise AssertionError("no tray host panel on this desktop")
    return [w for w in _subtree(all_windows, host) if w.classes]


def icon(desktop, instance):
    """The embedded icon of the program whose class instance is `instance`, or None."""
    return next((w for w in icons(desktop) if w.instance == instance), None)


def wait_for_icon(desktop, instance, timeout=15.0):
    """The icon once it can take a click. Embedding settles in steps (socket made, plug
    reparented, resized, mapped), which a loaded machine spreads out: a click on an icon not
    mapped yet, or about to move, is lost. So the icon must be viewable, with a size, at the
    place and size of the previous look."""
    previous = None

    def settled():
        nonlocal previous
        found = icon(desktop, instance)
        if not (found and found.width > 1 and found.height > 1
                and map_state(desktop, found.id) == "IsViewable"):
            found = None
        looked, previous = previous, found
        return found if found is not None and found == looked else None

    return wait_until(settled, timeout=timeout, message=f"the tray icon of {instance}")


def wait_for_no_icon(desktop, timeout=15.0):
    wait_until(lambda: not icons(desktop), timeout=timeout, message="an empty notification area")


def map_state(desktop, window_id):
    """X's map state of a window: "IsViewable", "IsUnMapped" or "IsUnviewable"."""
    output = desktop.run(["xwininfo", "-id", window_id]).stdout
    match = re.search(r"Map State: (\w+)", output)
    return match[1] if match else None


def x_property(desktop, window_id, name):
    """A window property as xprop prints it ("" when it is not set)."""
    return desktop.run(["xprop", "-id", window_id, name]).stdout.strip()


def pixel(path, x, y):
    """The (red, green, blue) of one point of a picture."""
    output = subprocess.run(["convert", path, "-crop", f"1x1+{x}+{y}", "-depth", "8", "txt:-"],
                            capture_output=True, text=True, check=True).stdout
    match = re.search(r"#([0-9A-Fa-f]{6})", output.splitlines()[-1])
    return tuple(int(match[1][i:i + 2], 16) for i in (0, 2, 4))


def grab(desktop, window, path):
    """A picture of the screen where `window` is, as X shows it now."""
    desktop.run(["import", "-window", "root", "-crop", window.crop(), "+repage", path], check=True)
    return path


def difference(desktop, first, second):
    """How much two pictures of the same size differ: root mean square error from 0 (equal)
    to 1 (every channel at the opposite end)."""
    # compare writes the metric to stderr and exits with 1 when the pictures differ.
    result = desktop.run(["compare", "-metric", "RMSE", first, second, "null:"])
    match = re.search(r"\(([0-9.e+-]+)\)", result.stderr)
    if not match:
        raise AssertionError(f"compare failed: {result.stderr.strip()}")
    return float(match[1])


def identical(desktop, first, second):
    result = desktop.run(["compare", "-metric", "AE", first, second, "null:"])
    return result.returncode == 0


def distinct_pictures(desktop, paths):
    """The pictures of `paths` that differ from all earlier ones, in order."""
    distinct = []
    for path in paths:
        if not any(identical(desktop, path, seen) for seen in distinct):
            distinct.append(path)
    return distinct



def histogram(path, crop):
    """[((red, green, blue), count)] of the pixels of one area ("WxH+X+Y") of a picture."""
    output = subprocess.run(["convert", path, "-crop", crop, "+repage", "-depth", "8",
                             "-format", "%c", "histogram:info:-"],
                            capture_output=True, text=True, check=True).stdout
    counts = []
    for line in output.splitlines():
        match = re.match(r"\s*(\d+):\s*\(\s*([\d.]+),\s*([\d.]+),\s*([\d.]+)", line)
        if match:
            counts.append((tuple(round(float(match[i])) for i in (2, 3, 4)), int(match[1])))
    return counts
