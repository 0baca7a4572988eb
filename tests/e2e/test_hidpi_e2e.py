"""A screen scaled 2× (QT_SCALE_FACTOR=2 on a 192-dpi X screen): the main window, its painted bars
and texts, the menu, the dialogs and the icons are drawn at the screen's resolution."""

import os
import unittest

from harness import tray
from harness.desktop import Desktop, wait_until
from harness.windows import main_window, open_menu, program_windows, wait_for_menu_to_close, \
    window_icons
from harness.zumbeta import ZumbetaTestCase

SCALE = 2


def scaled_desktop(tray, extra_env):
    return Desktop(tray=tray, extra_env={**extra_env, "QT_SCALE_FACTOR": str(SCALE)}, dpi=192)


def is_bar_blue(red, green, blue):
    """The bars' gradient runs from 3D95FF down to 003CC8."""
    return blue >= 190 and red <= 90 and 40 <= green <= 170


class Shot:
    """A picture of one window, read in the window's design units (one unit is SCALE pixels)."""

    def __init__(self, desktop, window, name):
        self.path = tray.grab(desktop, window, os.path.join(desktop.scratch, name))

    def pixel(self, x, y):
        return tray.pixel(self.path, x * SCALE, y * SCALE)

    def count(self, box, matches):
        """How many pixels of the design rectangle (x, y, width, height) match."""
        x, y, width, height = (value * SCALE for value in box)
        crop = f"{width}x{height}+{x}+{y}"
        histogram = tray.histogram(self.path, crop)
        return sum(count for colour, count in histogram if matches(*colour))


class HiDpiTest(ZumbetaTestCase):
    tray = True
    desktop_class = staticmethod(scaled_desktop)

    def test_window_menu_dialog_and_icons_at_scale_2(self):
        program, app, window = self.start()
        x_window = main_window(self.desktop, program.pid, scale=SCALE)
        shot = Shot(self.desktop, x_window, "window.png")

        # The bars are painted over their whole height at the new scale.
        for x, y in ((100, 2), (100, 29), (20, 98), (20, 124)):
            self.assertTrue(is_bar_blue(*shot.pixel(x, y)), (x, y, shot.pixel(x, y)))
        self.assertFalse(is_bar_blue(*shot.pixel(20, 50)), "the body between the bars")

        def white(red, green, blue):
            return min(red, green, blue) > 230

        def dark(red, green, blue):
            return max(red, green, blue) < 100

        # Each text is where the design puts it: white captions on the bars, dark labels on the
        # body; nothing written where there is no text.
        self.assertGreater(shot.count((8, 7, 60, 16), white), 60 * SCALE, "the title")
        self.assertGreater(shot.count((30, 103, 60, 16), white), 60 * SCALE, "Activada?")
        self.assertGreater(shot.count((36, 40, 45, 12), dark), 30 * SCALE, "Son las:")
        self.assertEqual(0, shot.count((2, 40, 20, 40), dark), "left of the labels")

        # The window's icon carries a picture for the scaled screen.
        self.assertIn((64, 64), window_icons(self.desktop, x_window.id))

        # The menu's side bar is twice as wide in pixels.
        menu_id = open_menu(self.desktop, program.pid, x_window.x + 20 * SCALE,
                            x_window.y + 50 * SCALE)
        menu = tray.window(self.desktop, menu_id)
        menu_shot = Shot(self.desktop, menu, "menu.png")
        self.assertTrue(is_bar_blue(*menu_shot.pixel(17, menu.height // SCALE // 2)))
        self.assertFalse(is_bar_blue(*menu_shot.pixel(40, menu.height // SCALE // 2)))
        self.desktop.key("Escape")
        wait_for_menu_to_close(self.desktop, program.pid, menu_id)

        # The time dialog opens at twice its designed size.
        before = program_windows(self.desktop, program.pid, visible=True)
        self.a11y.do_action(self.a11y.find(window, name="???", role="link"), "Press")
        dialog_id = wait_until(
            lambda: next(iter(program_windows(self.desktop, program.pid, visible=True) - before),
                         None), message="the time dialog")
        dialog = tray.window(self.desktop, dialog_id)
        self.assertEqual((273 * SCALE, 103 * SCALE), (dialog.width, dialog.height))
        self.desktop.key("Escape")


if __name__ == "__main__":
    unittest.main()
