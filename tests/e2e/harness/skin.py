"""The program's skin as a picture shows it: its colours, and what of its border, its arm box and
its menu is not drawn whole at a scale, that is with every line one logical pixel thick as thick
on each side, on the device's pixels, with no seam beside it.

    self.assertEqual([], window_faults(Picture(path), scale))
    self.assertEqual([], menu_faults(Picture(path, crop=menu_rect), scale))
"""

from harness.device_pixels import count, device, device_rect, line_width, thickness, where

# The arm box, where the design puts it, at the design's size.
ARM_BOX = (104, 103, 12, 12)
EDGES = ("top", "left", "bottom", "right")


def is_bar_blue(red, green, blue):
    """The bars' gradient runs from 3D95FF down to 003CC8."""
    return blue >= 190 and red <= 90 and 40 <= green <= 170


def is_side_bar(red, green, blue):
    """The menu's side bar runs from 3E9EFF at the bottom to 0000FF at the top."""
    return blue >= 250 and red <= 0x3E and green <= 0x9E


def is_link_blue(red, green, blue):
    return blue >= 230 and red <= 40 and green <= 40


def is_ink(red, green, blue):
    """The box's outline, in the text's black."""
    return max(red, green, blue) <= 40


def _sides(picture, rect, matches, edges, line, what):
    faults = []
    for edge in edges:
        found = thickness(rect, edge, matches)
        if found != line:
            faults.append(f"{what}: {found} device pixels thick at the {edge}, not {line} "
                          f"(colours {picture.colours(rect)[:6]})")
    return faults


def window_faults(picture, scale):
    """What is not whole in a picture of the main window: its border, in its outermost device
    rows and columns (the window shows the designed width's left part: none on the right), and
    the arm box's outline."""
    line = line_width(scale)
    whole = picture.whole()
    border = picture.at(0, picture.height // 2)
    if is_bar_blue(*border):
        return [f"no border on the left: {border}"]
    is_border = where(picture, lambda *colour: colour == border)
    faults = _sides(picture, whole, is_border, ("top", "left", "bottom"), line, "the border")
    if thickness(whole, "right", is_border):
        faults.append("a border on the right")
    box = device_rect(*ARM_BOX, scale)
    ink = where(picture, is_ink)
    faults += _sides(picture, box, ink, EDGES, line, "the box's outline")
    around = (box[0] - 1, box[1] - 1, box[2] + 2, box[3] + 2)
    if count(around, ink) != count(box, ink):
        faults.append("the box's outline spills out of its place")
    return faults


def menu_faults(picture, scale):
    """What is not whole in a picture of the menu: its border, as thick on each side, and its
    side bar, which meets the border with no seam on the left or at the top (the caption reads
    upwards from the bottom, so there the bar shows only its shading)."""
    line = line_width(scale)
    border = picture.at(0, 0)
    is_border = where(picture, lambda *colour: colour == border)
    faults = _sides(picture, picture.whole(), is_border, EDGES, line, "the menu's border")
    bar = where(picture, is_side_bar)
    for name, inside in (("left", (line, line, 1, picture.height - 2 * line)),
                         ("top", (line, line, device(21, scale) - line, 1))):
        if count(inside, bar) != inside[2] * inside[3]:
            faults.append(f"a seam between the border and the bar on the {name}: "
                          f"{picture.colours(inside)[:6]}")
    # The items are right of the bar.
    if is_side_bar(*picture.at(device(40, scale), picture.height // 2)):
        faults.append("the bar reaches under the items")
    return faults
