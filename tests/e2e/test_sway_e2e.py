"""The real program under sway, a tiling Wayland compositor, headless: the small window floats at
its own size instead of being tiled over the screen, and it names its desktop entry."""

import unittest

from harness.desktop import wait_until
from harness.shells import SwayDesktop
from harness.wayland import activation_request
from harness.zumbeta import ZumbetaTestCase

APP_ID = "org.example.Zumbeta"
LAUNCHER_ACTIVATION = activation_request("launcher-token-1")


class SwayTest(ZumbetaTestCase):
    desktop_class = SwayDesktop

    def sway_window(self, program):
        return wait_until(
            lambda: next((w for w in self.desktop.sway_windows() if w["pid"] == program.pid
                          and w.get("name") == "Zumbeta"), None),
            timeout=40, message="the main window in sway's tree")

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


if __name__ == "__main__":
    unittest.main(verbosity=2)
