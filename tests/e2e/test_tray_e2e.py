"""The main window in the notification area: hiding it there, bringing it back, the blinking icon
that answers a looping alarm, and hiding where no notification area exists. Real program, real
tray host (trayer) on Xvfb."""

import os
import time
import unittest

from harness import tray
from harness.audio import MELODIES, sounds_like
from harness.desktop import Desktop, wait_until
from harness.system_bus import MockLogind
from harness.windows import hide_through_menu, main_window, open_menu, program_windows, \
    wait_for_menu_to_close
from harness.zumbeta import ZumbetaTestCase, sanitizer_reports


def chime_starts_ms(recording):
    """Where each Chime begins in the recording."""
    return [burst[0].start_ms for burst in recording.bursts()
            if sounds_like(burst, MELODIES["Chime"])]


def heard(recording):
    """What was heard, as (start ms, Hz) pairs, for failure messages."""
    return [(round(s.start_ms), round(s.frequency_hz)) for s in recording.segments()]


class TrayTest(ZumbetaTestCase):
    tray = True

    def start(self, wall_clock=None):
        program, app, window = super().start(wall_clock=wall_clock)
        return program, app, window, main_window(self.desktop, program.pid)

    def assert_hidden_in_tray(self, window, x_window):
        icon = tray.wait_for_icon(self.desktop, "zumbeta")
        wait_until(lambda: not self.a11y.is_showing(window), message="the window to hide")
        self.assertEqual("IsUnMapped", tray.map_state(self.desktop, x_window.id))
        return icon

    def assert_shown_without_icon(self, window, x_window):
        wait_until(lambda: self.a11y.is_showing(window), message="the window to show")
        tray.wait_for_no_icon(self.desktop)
        self.assertEqual("IsViewable", tray.map_state(self.desktop, x_window.id))

    def menu_point(self, window):
        return self.a11y.center(self.a11y.find(window, name="Son las:", role="label"))

    def test_hiding_moves_the_window_to_the_tray_and_a_click_brings_it_back(self):
        program, _, window, x_window = self.start()
        self.assertEqual("IsViewable", tray.map_state(self.desktop, x_window.id))
        self.assertEqual([], tray.icons(self.desktop), "no tray icon while the window shows")

        hide_through_menu(self.desktop, program.pid, *self.menu_point(window))
        icon = self.assert_hidden_in_tray(window, x_window)
        # A right click reaches the program, which opens its own menu at the icon.
        menu = open_menu(self.desktop, program.pid, *icon.center())
        self.desktop.key("Escape")
        wait_for_menu_to_close(self.desktop, program.pid, menu)
        self.desktop.click(*icon.center())
        self.assert_shown_without_icon(window, x_window)

        # Ctrl+O and Ctrl+I hide too, while the main window has the keyboard focus.
        for shortcut in ("ctrl+o", "ctrl+i"):
            with self.subTest(shortcut=shortcut):
                self.desktop.run(["xdotool", "windowfocus", "--sync", x_window.id], check=True)
                wait_until(lambda: window.getState().contains(self.a11y.pyatspi.STATE_ACTIVE),
                           message="the window to take the focus")
                self.desktop.key(shortcut)
                icon = self.assert_hidden_in_tray(window, x_window)
                self.desktop.click(*icon.center())
                self.assert_shown_without_icon(window, x_window)

    def assert_colour(self, expected, actual, what, tolerance=12):
        self.assertTrue(all(abs(e - a) <= tolerance for e, a in zip(expected, actual)),
                        f"{what}: {actual} is not about {expected}")

    def test_skinned_window_and_menu(self):
        program, _, window, x_window = self.start()
        # Borderless (Motif hints: decorations given, none wanted) and 230 of 255 opaque.
        motif = tray.x_property(self.desktop, x_window.id, "_MOTIF_WM_HINTS").split("=")[1]
        flags, _, decorations = (int(v, 16) for v in motif.split(",")[:3])
        self.assertTrue(flags & 2, motif)
        self.assertEqual(0, decorations, motif)
        opacity = tray.x_property(self.desktop, x_window.id, "_NET_WM_WINDOW_OPACITY")
        self.assertEqual(230, round(int(opacity.split("=")[1]) * 255 / 0xFFFFFFFF), opacity)

        shot = tray.grab(self.desktop, x_window, os.path.join(self.desktop.scratch, "window.png"))
        for what, (x, y) in (("title bar", (140, 16)), ("bottom bar", (8, 127 - 16))):
            red, green, blue = tray.pixel(shot, x, y)
            self.assertGreater(blue, max(red, green) + 60,
                               f"the {what} is blue: {red, green, blue}")
        red, green, blue = tray.pixel(shot, 8, 50)
        self.assertTrue(min(red, green) >= 240 and blue < red - 10,
                        f"the panel has the pale yellow of tooltips: {red, green, blue}")

        # "[+]" opens the menu at the link's top-left corner.
        link = self.a11y.find(window, name="[+]", role="link")
        corner = link.queryComponent().getExtents(self.a11y.pyatspi.DESKTOP_COORDS)
        menu_id = open_menu(self.desktop, program.pid, *self.a11y.center(link), button=1)
        menu = tray.window(self.desktop, menu_id)
        self.assertEqual((corner.x, corner.y), (menu.x, menu.y))
        shot = tray.grab(self.desktop, menu, os.path.join(self.desktop.scratch, "menu.png"))
        self.assert_colour((249, 248, 247), tray.pixel(shot, menu.width - 10, menu.height // 2),
                           "menu background")
        self.assert_colour((115, 113, 156), tray.pixel(shot, 0, menu.height // 2), "menu border")
        # The side title's bar runs from light blue at one end to blue at the other.
        ends = sorted(tray.pixel(shot, 3, y) for y in (3, menu.height - 5))
        self.assert_colour((0, 0, 255), ends[0], "one end of the side bar")
        self.assert_colour((62, 158, 255), ends[1], "the other end of the side bar")
        self.desktop.key("Escape")
        wait_for_menu_to_close(self.desktop, program.pid, menu_id)

        # A right click opens it at the cursor.
        x, y = self.menu_point(window)
        menu_id = open_menu(self.desktop, program.pid, x, y)
        menu = tray.window(self.desktop, menu_id)
        self.assertEqual((x, y), (menu.x, menu.y))
        self.desktop.key("Escape")
        wait_for_menu_to_close(self.desktop, program.pid, menu_id)

    def icon_pictures(self, icon, count, name):
        """`count` pictures of the icon's place, about 250 ms apart."""
        paths = []
        for index in range(count):
            paths.append(tray.grab(self.desktop, icon,
                                   os.path.join(self.desktop.scratch, f"{name}-{index}.png")))
            time.sleep(0.25)
        return paths

    def test_hidden_looping_alarm_blinks_until_the_icon_is_clicked(self):
        program, app, window, x_window = self.start(wall_clock="2026-12-15 07:00:00")
        self.set_alarm_time(app, window, "7", "5")
        armed = self.a11y.find(window, name="Chequear para activar")
        self.a11y.do_action(armed, "Toggle")
        wait_until(lambda: self.a11y.is_checked(armed), message="the alarm to be armed")
        hide_through_menu(self.desktop, program.pid, *self.menu_point(window))
        icon = self.assert_hidden_in_tray(window, x_window)
        still = tray.grab(self.desktop, icon, os.path.join(self.desktop.scratch, "still.png"))

        self.sound.start_recording()
        self.desktop.set_wall_clock(program, "2026-12-15 07:04:57")
        # The first blink tick shows the second image, so the icon's place changes at firing.
        probe = os.path.join(self.desktop.scratch, "probe.png")
        wait_until(lambda: not tray.identical(self.desktop, still,
                                              tray.grab(self.desktop, icon, probe)),
                   timeout=25, interval=0.25, message="the icon to blink")
        distinct = tray.distinct_pictures(self.desktop, self.icon_pictures(icon, 8, "blink"))
        self.assertGreaterEqual(len(distinct), 2, "the icon alternates between two images")
        self.assertGreater(tray.difference(self.desktop, distinct[0], distinct[1]), 0.05,
                           "the two images are told apart at a glance")
        # Long enough for the firing's own Chime and two loop ticks after it.
        time.sleep(9)
        recording = self.sound.stop_recording()
        starts = chime_starts_ms(recording)
        self.assertGreaterEqual(len(starts), 2, heard(recording))
        for earlier, later in zip(starts, starts[1:]):
            self.assertAlmostEqual(5000, later - earlier, delta=1200, msg=heard(recording))
        self.assertTrue(self.a11y.is_checked(armed), "a looping alarm stays armed until answered")

        self.desktop.click(*tray.icon(self.desktop, "zumbeta").center())
        self.assert_shown_without_icon(window, x_window)
        self.assertFalse(self.a11y.is_checked(armed), "the click answers the alarm")
        self.sound.start_recording()
        time.sleep(6)
        recording = self.sound.stop_recording()
        self.assertEqual([], chime_starts_ms(recording), heard(recording))

        # Hidden again, the icon holds still on whichever image it showed last.
        hide_through_menu(self.desktop, program.pid, *self.menu_point(window))
        icon = self.assert_hidden_in_tray(window, x_window)
        after = self.icon_pictures(icon, 6, "after")
        self.assertEqual(1, len(tray.distinct_pictures(self.desktop, after)), "no more blinking")
        self.assertTrue(any(tray.identical(self.desktop, after[0], image) for image in distinct))


class NoTrayHostTest(unittest.TestCase):
    """Without a notification area the window is minimised, never hidden beyond reach. Read
    through X alone: the accessibility bus of this process belongs to the other class."""

    def test_hiding_minimises_instead(self):
        with MockLogind() as logind, Desktop(tray=False, extra_env=logind.env) as desktop:
            program = desktop.start_zumbeta()
            x_window = main_window(desktop, program.pid)
            self.assertNotIn("Iconic", tray.x_property(desktop, x_window.id, "WM_HINTS"))

            hide_through_menu(desktop, program.pid, x_window.x + 10, x_window.y + 50)
            # Qt asks for the iconic state; with no window manager to act on it the window
            # stays mapped, and in any case it is not withdrawn.
            wait_until(lambda: "Iconic" in tray.x_property(desktop, x_window.id, "WM_HINTS"),
                       message="the request to minimise")
            self.assertEqual("IsViewable", tray.map_state(desktop, x_window.id))
            self.assertEqual({str(int(x_window.id, 16))},
                             program_windows(desktop, program.pid, visible=True),
                             "no tray icon or other window appeared")
            self.assertTrue(program.running())
            # Still in reach: its menu opens again.
            menu = open_menu(desktop, program.pid, x_window.x + 10, x_window.y + 50)
            desktop.key("Escape")
            wait_for_menu_to_close(desktop, program.pid, menu)
            program.stop()
            self.assertEqual([], sanitizer_reports(program))


if __name__ == "__main__":
    unittest.main()
