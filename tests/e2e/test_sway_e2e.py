"""The real program under sway, a tiling Wayland compositor, headless: the small window floats at
its own size instead of being tiled over the screen, it names its desktop entry, and on a scaled
output it is drawn at the output's scale with every line whole."""

import math
import os
import re
import unittest

from harness.desktop import wait_until
from harness.device_pixels import Picture, bounding_box, device, device_rect, where
from harness.shells import SwayDesktop
from harness.skin import is_bar_blue, menu_faults, window_faults
from harness.wayland import activation_request
from harness.zumbeta import ZumbetaTestCase

APP_ID = "org.example.Zumbeta"
LAUNCHER_ACTIVATION = activation_request("launcher-token-1")

OUTPUT_SCALES = (1, 1.25, 1.5, 1.75, 2)
# The buffers the program draws into, as WAYLAND_DEBUG shows them: (width, height).
# (libwayland 1.23 names objects interface#id, older ones interface@id.)
BUFFER = re.compile(r"create_buffer\(new id wl_buffer[@#]\d+, \d+, (\d+), (\d+),")
# The program takes the compositor's fractional scale (wp_fractional_scale_v1): sway 1.10 offers
# it and Qt 6.8 uses it; sway 1.7 does not, nor does Qt 6.4.
FRACTIONAL_SCALE = re.compile(r'wl_registry[@#]\d+\.bind\(\d+, "wp_fractional_scale_manager_v1"')
# A popup's size, as the program asks for its place.
POPUP_SIZE = re.compile(r"xdg_positioner[@#]\d+\.set_size\((\d+), (\d+)\)")
# The menu's border colour (0x9C7173 in the design's 0x00BBGGRR form).
MENU_BORDER = (0x73, 0x71, 0x9C)
# Where the window is put: there it starts on a whole device pixel at every scale tried. sway
# rounds a surface's edges to device pixels one by one, so at a place between them a buffer
# drawn at the scale gets a row or a column fewer on the screen than it has, and is resampled.
WHOLE_PLACE = (100, 100)


def sway_window(desktop, program, name="Zumbeta"):
    return wait_until(
        lambda: next((w for w in desktop.sway_windows() if w["pid"] == program.pid
                      and w.get("name") == name), None),
        timeout=40, message=f"{name} in sway's tree")


class SwayTest(ZumbetaTestCase):
    desktop_class = SwayDesktop

    def sway_window(self, program):
        return sway_window(self.desktop, program)

    def test_main_window_floats_at_its_size(self):
        program, app, window = self.start()
        view = self.sway_window(program)
        self.assertEqual("floating_con", view["type"], "a tiling manager floats a fixed size")
        self.assertEqual((145, 127), (view["window_rect"]["width"], view["window_rect"]["height"]))
        # The skin is its frame: sway draws no border of its own around it.
        self.assertEqual("csd", view["border"])
        self.assertEqual((145, 127), (view["rect"]["width"], view["rect"]["height"]))
        self.assertEqual(APP_ID, view["app_id"], "the desktop entry's name")

        # The dialogs float at their size too.
        self.a11y.do_action(self.a11y.find(window, name="Configurar acción", role="link"),
                            "Press")
        dialog = self.a11y.window(app, "Configuración de la acción")
        dialog_view = wait_until(
            lambda: next((w for w in self.desktop.sway_windows()
                          if w.get("name") == "Configuración de la acción"), None),
            message="the action dialog in sway's tree")
        self.assertEqual("floating_con", dialog_view["type"])
        self.a11y.do_action(self.a11y.find(dialog, name="OK", role="push button"), "Press")

    def start_another_window(self):
        """A second Zumbeta of another session (its own runtime folder), which takes the focus."""
        other = self.start_copy_of_another_session()
        self.sway_window(other)
        wait_until(lambda: self.view_of(other)["focused"], message="the other window's focus")

    def view_of(self, program):
        return next(w for w in self.desktop.sway_windows() if w["pid"] == program.pid)

    def test_second_start_asks_the_compositor_to_activate_the_window(self):
        program, app, window = self.start(env={"WAYLAND_DEBUG": "client"})
        self.sway_window(program)
        self.start_another_window()
        self.assertFalse(self.view_of(program)["urgent"])

        # Started from a launcher: the launcher's token goes to the running copy, which asks
        # the compositor to activate its window with it.
        before = len(program.output())
        self.second_start(env={"XDG_ACTIVATION_TOKEN": "launcher-token-1"})
        wait_until(lambda: LAUNCHER_ACTIVATION.search(program.output()[before:]),
                   message="the activation with the launcher's token")

        # Started without one: the copy asks with a token of its own; sway, which gives the focus
        # only to a person's request, marks the window as wanting attention.
        before = len(program.output())
        self.second_start()
        wait_until(lambda: ".get_activation_token(" in program.output()[before:],
                   message="a token of the program's own")
        wait_until(lambda: self.view_of(program)["urgent"], message="the window to want attention")


class SwayScaleTest(ZumbetaTestCase):
    desktop_class = SwayDesktop
    maxDiff = None

    def buffers(self, program):
        return {(int(width), int(height)) for width, height in BUFFER.findall(program.output())}

    def wait_for_buffer(self, program, size, what):
        try:
            wait_until(lambda: size in self.buffers(program), timeout=20,
                       message=f"a buffer of {size} for {what}")
        except AssertionError as error:
            scaling = re.findall(r".*(?:scale|create_buffer|set_destination).*", program.output())
            raise AssertionError(f"{error}; drawn: {self.buffers(program)}; "
                                 f"{scaling[:12]}") from None

    def screenshot(self, name):
        path = os.path.join(self.desktop.scratch, name)
        self.desktop.run(["grim", path], check=True)
        return path

    def test_drawn_at_the_output_scale(self):
        for scale in OUTPUT_SCALES:
            with self.subTest(scale=scale):
                # An output whose size in logical pixels is whole at each scale: grim, which
                # takes the pictures, resamples one whose is not.
                self.desktop.swaymsg("output", "HEADLESS-1", "resolution", "1260x840", "scale",
                                     str(scale))
                program, app, window = self.start(env={"WAYLAND_DEBUG": "client"})
                try:
                    self.check_drawn_at(scale, program, app, window)
                finally:
                    program.stop()

    def check_drawn_at(self, scale, program, app, window):
        view = sway_window(self.desktop, program)
        self.assertEqual((145, 127), (view["window_rect"]["width"], view["window_rect"]["height"]))
        size = (device(145, scale), device(127, scale))
        if scale != int(scale) and not FRACTIONAL_SCALE.search(program.output()):
            # Drawn at the next whole scale, which the compositor shrinks: soft, and nothing
            # the program can do about it.
            drawn = math.ceil(scale)
            self.wait_for_buffer(program, (145 * drawn, 127 * drawn), "the window")
            self.skipTest(f"at {scale} this sway and this Qt share no fractional scale "
                          f"(wp_fractional_scale_v1): drawn at {drawn}, shrunk by sway")

        # Drawn at the output's own scale, crisp: the border and the box whole on its pixels.
        self.wait_for_buffer(program, size, "the window")
        self.desktop.swaymsg(f"[pid={program.pid}]", "move", "absolute", "position",
                             *map(str, WHOLE_PLACE))
        wait_until(lambda: (sway_window(self.desktop, program)["rect"]["x"],
                            sway_window(self.desktop, program)["rect"]["y"]) == WHOLE_PLACE,
                   message="the window at its place")
        place = device_rect(*WHOLE_PLACE, 145, 127, scale)
        shot = wait_until(lambda: self.drawn(Picture(self.screenshot("window.png"), place), scale),
                          message="the window on the screen")
        self.assertEqual([], window_faults(shot, scale))

        # So are the dialogs.
        self.a11y.do_action(self.a11y.find(window, name="???", role="link"), "Press")
        dialog = self.a11y.window(app, "Configuración de la alarma")
        self.wait_for_buffer(program, (device(273, scale), device(103, scale)), "the dialog")
        self.a11y.do_action(self.a11y.find(dialog, name="Cancelar", role="push button"), "Press")
        wait_until(lambda: not self.a11y.is_showing(dialog), message="the dialog to close")

        # And the menu, drawn at the scale. It opens at the link, whose place falls between
        # device pixels at a fractional scale, where sway may resample it (at 1.75 it takes a
        # row off): only on whole scales is it read on the screen, found by its border's colour.
        before = len(program.output())
        self.a11y.do_action(self.a11y.find(window, name="[+]", role="link"), "Press")
        width, height = map(int, wait_until(
            lambda: POPUP_SIZE.findall(program.output()[before:]), message="the menu")[-1])
        self.wait_for_buffer(program, (device(width, scale), device(height, scale)), "the menu")
        if scale != int(scale):
            return

        def menu_on_screen():
            path = self.screenshot("menu.png")
            full = Picture(path)
            found = bounding_box(full.whole(), where(full, lambda *c: c == MENU_BORDER))
            return found and found[2] > 40 and Picture(path, found)

        self.assertEqual([], menu_faults(wait_until(menu_on_screen, message="the menu"), scale))

    def drawn(self, shot, scale):
        """The shot, once the window's title bar shows in it."""
        return shot if is_bar_blue(*shot.at(shot.width // 2, device(16, scale))) else None


if __name__ == "__main__":
    unittest.main(verbosity=2)
