"""Scaled X screens, scaled as QT_SCALE_FACTOR scales them or as desktops do, by Xft.dpi in the
X resources (Qt takes 96 dpi as 1): the main window, its painted bars, texts, border, links and
box, the menu, the dialogs and the icons are drawn at the screen's resolution, and every line one
logical pixel thick lands whole on the device's pixels, as thick on each side."""

import os
import unittest

from harness import tray
from harness.desktop import Desktop, wait_until
from harness.device_pixels import Picture, bounding_box, count, device, device_rect, line_at, \
    line_width, thickness, where
from harness.skin import ARM_BOX, is_bar_blue, is_link_blue, menu_faults, window_faults
from harness.windows import main_window, program_windows, wait_for_menu_to_close, window_icons
from harness.zumbeta import ZumbetaTestCase

# How each scale is set, and the scale.
SCALES = [("QT_SCALE_FACTOR", scale) for scale in (1, 1.25, 1.5, 1.75, 2)] + \
    [("Xft.dpi", scale) for scale in (1.25, 1.5, 1.75, 2)]

# The links top to bottom, as Tab reaches them from the box, and what a click on each opens.
LINKS = (("[+]", None), ("???", "Configuración de la alarma"),
         ("Configurar acción", "Configuración de la acción"))


def scaled_desktop(tray, extra_env):
    # A 192-dpi screen: Qt scales by the desktop's Xft.dpi, never by the screen's own size.
    return Desktop(tray=tray, extra_env=extra_env, dpi=192)


def white(red, green, blue):
    return min(red, green, blue) > 230


def dark(red, green, blue):
    return max(red, green, blue) < 100


class Shot(Picture):
    """A picture of one window; `pixel` and `count` read it in the design's units."""

    def __init__(self, desktop, window, name, scale):
        super().__init__(tray.grab(desktop, window, os.path.join(desktop.scratch, name)))
        self.scale = scale

    def pixel(self, x, y):
        return self.at(device(x, self.scale), device(y, self.scale))

    def count(self, box, matches):
        """How many pixels of the design rectangle (x, y, width, height) match."""
        return count(device_rect(*box, self.scale), where(self, matches))


class HiDpiTest(ZumbetaTestCase):
    tray = True
    maxDiff = None
    desktop_class = staticmethod(scaled_desktop)

    def start_scaled(self, how, scale):
        if how == "Xft.dpi":
            self.desktop.run(["xprop", "-root", "-f", "RESOURCE_MANAGER", "8s", "-set",
                              "RESOURCE_MANAGER", f"Xft.dpi:\t{device(96, scale)}\n"], check=True)
        else:
            self.desktop.run(["xprop", "-root", "-remove", "RESOURCE_MANAGER"], check=True)
        program, app, window = self.start(
            env={"QT_SCALE_FACTOR": str(scale)} if how == "QT_SCALE_FACTOR" else None)
        return program, app, window, main_window(self.desktop, program.pid, scale=scale)

    def test_drawn_whole_at_each_scale(self):
        for how, scale in SCALES:
            with self.subTest(how=how, scale=scale):
                program, app, window, x_window = self.start_scaled(how, scale)
                try:
                    self.check_window(x_window, scale)
                    frames = self.focus_frames(x_window, scale)
                    for (name, opens), frame in zip(LINKS, frames):
                        self.click_link(program, app, x_window, name, opens, frame, scale)
                finally:
                    program.stop()

    def check_window(self, x_window, scale):
        shot = Shot(self.desktop, x_window, "window.png", scale)

        # The bars are painted over their whole height at the new scale.
        for x, y in ((100, 2), (100, 29), (20, 98), (20, 124)):
            self.assertTrue(is_bar_blue(*shot.pixel(x, y)), (x, y, shot.pixel(x, y)))
        self.assertFalse(is_bar_blue(*shot.pixel(20, 50)), "the body between the bars")

        # Each text is where the design puts it: white captions on the bars, dark labels on the
        # body; nothing written where there is no text.
        self.assertGreater(shot.count((8, 7, 60, 16), white), 60 * scale, "the title")
        self.assertGreater(shot.count((30, 103, 60, 16), white), 60 * scale, "Activada?")
        self.assertGreater(shot.count((36, 40, 45, 12), dark), 30 * scale, "Son las:")
        self.assertEqual(0, shot.count((2, 40, 20, 40), dark), "left of the labels")

        # The border takes the window's outermost device rows and columns, and the arm box's
        # outline is whole.
        self.assertEqual([], window_faults(shot, scale))

        if scale == 2:
            # The window's icon carries a picture for the scaled screen.
            self.assertIn((64, 64), window_icons(self.desktop, x_window.id))

    def focus_frames(self, x_window, scale):
        """Tabs from the box through the links; each link's focus frame, found as what turns
        link blue when it takes the focus, has its four sides, one line thick. Returns them."""
        # What a window manager does for the window a person clicks.
        self.desktop.run(["xdotool", "windowfocus", "--sync", str(int(x_window.id, 16))],
                         check=True)
        box = device_rect(*ARM_BOX, scale)
        ring = (box[0] + box[2] // 2, box[1] + line_width(scale))
        unfocused = wait_until(
            lambda: self.look(x_window, scale, lambda shot: not white(*shot.at(*ring)) and shot),
            message="the box to show the focus")
        was_blue = where(unfocused, is_link_blue)
        width = line_width(scale)
        frames = []
        for name, _ in LINKS:
            self.desktop.key("Tab")

            def turned_blue(shot):
                now_blue = where(shot, is_link_blue)
                return lambda x, y: now_blue(x, y) and not was_blue(x, y)

            def frame_of(shot):
                return bounding_box(shot.whole(), turned_blue(shot))

            frame = wait_until(lambda: self.look(x_window, scale, frame_of),
                               message=f"the focus frame of {name}")
            # Painted once the focus moved: a second look finds it the same.
            self.assertEqual(frame, self.look(x_window, scale, frame_of))
            # A dotted line, whole along each side, one line thick; where a glyph touches the
            # frame, it was blue before.
            blue = where(self.last_shot, is_link_blue)
            turned = turned_blue(self.last_shot)
            for edge in ("top", "left", "bottom", "right"):
                self.assertGreaterEqual(thickness(frame, edge, blue, share=0.25), width,
                                        (name, edge, frame))
                inner = line_at(frame, edge, width)
                self.assertLess(count(inner, turned), 0.25 * inner[2] * inner[3],
                                (name, edge, frame))
            frames.append(frame)
        return frames

    def look(self, x_window, scale, reading):
        """What `reading` finds in a picture of the window taken now (kept as last_shot)."""
        self.last_shot = Shot(self.desktop, x_window, "look.png", scale)
        return reading(self.last_shot)

    def click_link(self, program, app, x_window, name, opens, frame, scale):
        """A click in the middle of the drawn frame follows the link."""
        x, y, width, height = frame
        before = program_windows(self.desktop, program.pid, visible=True)
        self.desktop.click(x_window.x + x + width // 2, x_window.y + y + height // 2)
        opened = wait_until(
            lambda: next(iter(program_windows(self.desktop, program.pid, visible=True) - before),
                         None), timeout=15, message=f"what {name} opens")
        if opens is None:
            self.check_menu(tray.window(self.desktop, opened), scale)
            self.desktop.key("Escape")
            wait_for_menu_to_close(self.desktop, program.pid, opened)
            return
        dialog = self.a11y.window(app, opens)
        if name == "???":
            # The time dialog opens at its designed size, scaled.
            shown = tray.window(self.desktop, opened)
            self.assertEqual((device(273, scale), device(103, scale)),
                             (shown.width, shown.height))
        self.a11y.do_action(self.a11y.find(dialog, name="Cancelar", role="push button"), "Press")
        wait_until(lambda: not self.a11y.is_showing(dialog), message=f"{opens} to close")

    def check_menu(self, menu, scale):
        self.assertEqual([], menu_faults(Shot(self.desktop, menu, "menu.png", scale), scale))


if __name__ == "__main__":
    unittest.main()
