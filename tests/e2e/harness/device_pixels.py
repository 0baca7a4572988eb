"""Pictures read in device pixels, to see whether lines one logical pixel thick land whole on a
scaled screen's pixel grid.

    picture = Picture(path)
    picture.at(x, y)                                  # (red, green, blue) of one device pixel
    box = device_rect(104, 103, 12, 12, scale)        # a design rectangle on the device
    thickness(box, "top", where(picture, is_dark))    # rows of it, from its top, that match

Rectangles are (x, y, width, height) in device pixels; a test on them is a function of (x, y).
"""

import math
import subprocess


def device(length, scale):
    """A logical coordinate or length in device pixels, rounded half up as Qt rounds."""
    return math.floor(length * scale + 0.5)


def line_width(scale):
    """The device pixels of a line one logical pixel thick: the scale rounded, at least one."""
    return max(1, device(1, scale))


def device_rect(x, y, width, height, scale):
    """The whole device pixels a logical rectangle covers, its edges rounded."""
    left, top = device(x, scale), device(y, scale)
    return left, top, device(x + width, scale) - left, device(y + height, scale) - top


class Picture:
    """A picture's pixels, or those of a rectangle of it (`crop`), read once."""

    def __init__(self, path, crop=None):
        self.path = path
        area = []
        if crop:
            x, y, width, height = crop
            area = ["-crop", f"{width}x{height}+{x}+{y}", "+repage"]
        size = subprocess.run(["convert", path, *area, "-format", "%w %h", "info:-"],
                              capture_output=True, text=True, check=True).stdout.split()
        self.width, self.height = int(size[0]), int(size[1])
        self._rgb = subprocess.run(["convert", path, *area, "-depth", "8", "rgb:-"],
                                   capture_output=True, check=True).stdout

    def at(self, x, y):
        index = 3 * (y * self.width + x)
        return tuple(self._rgb[index:index + 3])

    def whole(self):
        return 0, 0, self.width, self.height

    def colours(self, rect):
        """The distinct colours of a rectangle, for a failure's message."""
        return sorted({self.at(x, y) for x, y in points(rect)})


def where(picture, test):
    """The test of a colour, (red, green, blue) -> bool, as a test of a point of the picture."""
    return lambda x, y: test(*picture.at(x, y))


def points(rect):
    x, y, width, height = rect
    return ((column, row) for row in range(y, y + height) for column in range(x, x + width))


def count(rect, matches):
    return sum(1 for x, y in points(rect) if matches(x, y))


def bounding_box(rect, matches):
    """The smallest rectangle holding every matching point of `rect`, or None."""
    found = [(x, y) for x, y in points(rect) if matches(x, y)]
    if not found:
        return None
    xs, ys = [x for x, _ in found], [y for _, y in found]
    return min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1


def line_at(rect, edge, depth):
    """The line of device pixels `depth` pixels in from one edge of `rect`."""
    x, y, width, height = rect
    return {"top": (x, y + depth, width, 1), "bottom": (x, y + height - 1 - depth, width, 1),
            "left": (x + depth, y, 1, height), "right": (x + width - 1 - depth, y, 1, height)}[edge]


def thickness(rect, edge, matches, share=1.0):
    """How many lines of `rect`, from `edge` ("top", "bottom", "left" or "right") inwards, have
    at least `share` of their pixels matching: a border's thickness there, 0 where it has none."""
    x, y, width, height = rect
    across = height if edge in ("top", "bottom") else width
    depth = 0
    while depth < across:
        part = line_at(rect, edge, depth)
        if count(part, matches) < share * part[2] * part[3]:
            break
        depth += 1
    return depth
