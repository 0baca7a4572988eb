"""The real program as a native Wayland client of weston: its windows, its dialogs, the alarm heard,
and a drag on the title bar that the compositor carries out. The program sees no X display."""

import os
import subprocess
import time
import unittest

from harness.audio import MELODIES, sounds_like
from harness.desktop import wait_until
from harness.wayland import WaylandDesktop
from harness.zumbeta import ZumbetaTestCase

ACTION_DIALOG = "Configuración de la acción"
TIME_DIALOG = "Configuración de la alarma"
# The width of the main window as shown, and where its armed box sits in it.
SHOWN_WIDTH = 145
ARMED_BOX = (104, 103, 12, 12)


def is_bar_blue(red, green, blue):
    """A pixel of the main window's painted bars (a gradient from 3D95FF down to 003CC8)."""
    return blue >= 190 and red <= 90 and 40 <= green <= 170


class Picture:
    def __init__(self, path):
        size = subprocess.run(["identify", "-format", "%w %h", path], capture_output=True,
                              text=True, check=True).stdout.split()
        self.width, self.height = int(size[0]), int(size[1])
        self.rgb = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True,
                                  check=True).stdout

    def pixel(self, x, y):
        offset = 3 * (y * self.width + x)
        return tuple(self.rgb[offset:offset + 3])

    def main_window_corner(self):
        """The top-left corner of the main window's title bar: the first row that is bar blue
        across most of the window's width."""
        for y in range(self.height):
            row = [x for x in range(self.width) if is_bar_blue(*self.pixel(x, y))]
            if len(row) > SHOWN_WIDTH * 2 // 3:
                return row[0], y
        return None


class WaylandTest(ZumbetaTestCase):
    desktop_class = WaylandDesktop

    def picture(self, name):
        return Picture(self.desktop.screenshot(os.path.join(self.desktop.scratch, name)))

    def corner(self, name):
        return wait_until(lambda: self.picture(name).main_window_corner(), timeout=15,
                          message="the main window on weston's output")

    def press(self, node):
        self.a11y.do_action(node, "Press")

    def open_dialog(self, app, window, link, title):
        self.press(self.a11y.find(window, name=link, role="link"))
        dialog = self.a11y.window(app, title)
        wait_until(lambda: self.a11y.is_showing(dialog), message=f"{title} to show")
        return dialog

    def close_with_ok(self, dialog):
        self.press(self.a11y.find(dialog, name="OK", role="push button"))
        wait_until(lambda: not self.a11y.is_showing(dialog), message="the dialog to close")

    def test_windows_dialogs_and_the_alarm_heard(self):
        program, app, window = self.start(wall_clock="2026-12-15 07:00:00")
        x, y = self.corner("main.png")
        # The armed box shows its white box inside the bottom bar.
        shot = self.picture("box.png")
        bx, by, bw, bh = ARMED_BOX
        inside = [shot.pixel(x + bx + dx, y + by + dy) for dx in range(3, bw - 3)
                  for dy in range(3, bh - 3)]
        self.assertTrue(all(min(p) > 200 for p in inside), inside)

        dialog = self.open_dialog(app, window, "???", TIME_DIALOG)
        for field, value in (("Hora (entre 0 y 23)", "7"), ("Minutos (entre 0 y 59)", "5")):
            self.a11y.find(dialog, name=field).queryEditableText().setTextContents(value)
        self.close_with_ok(dialog)
        self.a11y.find(window, name="7:5", role="link")

        dialog = self.open_dialog(app, window, "Configurar acción", ACTION_DIALOG)
        for name in ("Speaker", "Loop hasta recibir respuesta", "Archivo wav"):
            box = self.a11y.find(dialog, name=name, role="check box")
            size = box.queryComponent().getSize()
            self.assertGreaterEqual(min(size), 12, f"{name} shows its box")
        loop = self.a11y.find(dialog, name="Loop hasta recibir respuesta")
        self.a11y.do_action(loop, "Toggle")
        wait_until(lambda: not self.a11y.is_checked(loop), message="the loop to be unticked")
        self.close_with_ok(dialog)

        armed = self.a11y.find(window, name="Chequear para activar")
        self.a11y.do_action(armed, "Toggle")
        wait_until(lambda: self.a11y.is_checked(armed), message="the alarm to be armed")
        self.sound.start_recording()
        self.desktop.set_wall_clock(program, "2026-12-15 07:04:57")
        wait_until(lambda: not self.a11y.is_checked(armed), timeout=20, message="the alarm to fire")
        time.sleep(4)
        recording = self.sound.stop_recording()
        bursts = recording.bursts()
        self.assertEqual(1, len(bursts))
        self.assertTrue(sounds_like(bursts[0], MELODIES["Chime"]))
        lines = program.output().splitlines()
        self.assertEqual([], [line for line in lines if "wayland" in line], "no Wayland warning")
        self.assertEqual(len(lines), len(set(lines)), "nothing is printed again on later ticks")

    def test_menus_open_as_popups_of_their_window(self):
        # Every request the program sends the compositor is printed.
        program, app, window = self.start(env={"WAYLAND_DEBUG": "client"})
        x, y = self.corner("menu.png")

        def surfaces_asked_for(open_menu):
            before = len(program.output())
            open_menu()
            wait_until(
                lambda: [line for line in program.output()[before:].splitlines()
                         if ".get_popup(" in line or ".get_toplevel(" in line], timeout=15,
                message="the menu's surface")
            time.sleep(0.5)
            return [line.split("->")[-1].strip() for line in program.output()[before:]
                    .splitlines() if ".get_popup(" in line or ".get_toplevel(" in line
                    or ".grab(" in line]

        # Opened by an assistive technology before any input: a popup without a grab, no
        # window of its own.
        requests = surfaces_asked_for(lambda: self.press(
            self.a11y.find(window, name="[+]", role="link")))
        self.assertEqual(1, len(requests), requests)
        self.assertIn(".get_popup(", requests[0])
        # A click elsewhere in the window closes it; a click on "[+]" opens the usual popup.
        self.desktop.click(x + 60, y + 60)
        requests = surfaces_asked_for(lambda: self.desktop.click(x + 130, y + 40))
        self.assertEqual(2, len(requests), requests)
        self.assertIn(".get_popup(", requests[0])
        self.assertIn(".grab(", requests[1])
        # So does a right click anywhere on the window.
        self.desktop.key("Escape")
        requests = surfaces_asked_for(lambda: self.desktop.click(x + 50, y + 45, button=3))
        self.assertIn(".get_popup(", requests[0])

    def test_dragging_the_title_bar_moves_the_window_through_the_compositor(self):
        program, app, window = self.start()
        x, y = self.corner("before.png")
        run = lambda *args: self.desktop.run(["xdotool", *args], check=True)  # noqa: E731

        def drag():
            self.desktop.point_at(x + 40, y + 10)
            run("mousedown", "1")
            # The compositor's move starts once the program has asked for it after the press.
            time.sleep(2)
            for step in range(1, 11):
                run("mousemove", "--sync", str(x + 40 + 20 * step), str(y + 10 + 15 * step))
                time.sleep(0.05)
            run("mouseup", "1")
            return wait_until(
                lambda: (lambda c: c if c and c != (x, y) else None)(
                    self.picture("after.png").main_window_corner()),
                timeout=10, message=f"the window at {(x, y)} to move")

        try:
            moved = drag()
        except AssertionError:
            # A loaded machine can answer the press after the pointer has moved on, so the
            # compositor never starts the move; a person would drag again.
            moved = drag()
        self.assertAlmostEqual(x + 200, moved[0], delta=3)
        self.assertAlmostEqual(y + 150, moved[1], delta=3)
        self.assertTrue(program.running())


if __name__ == "__main__":
    unittest.main()
