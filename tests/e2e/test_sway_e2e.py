"""The real program under sway, a tiling Wayland compositor, headless: the small window floats at
its own size instead of being tiled over the screen, and it names its desktop entry."""

import unittest

from harness.desktop import wait_until
from harness.shells import SwayDesktop
from harness.zumbeta import ZumbetaTestCase

APP_ID = "org.example.Zumbeta"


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
        self.a11y.do_action(self.a11y.find(window, name="Configurar acción", role="label"),
                            "Press")
        dialog = self.a11y.window(app, "Configuración de la acción")
        dialog_view = wait_until(
            lambda: next((w for w in self.desktop.sway_windows()
                          if w.get("name") == "Configuración de la acción"), None),
            message="the action dialog in sway's tree")
        self.assertEqual("floating_con", dialog_view["type"])
        self.a11y.do_action(self.a11y.find(dialog, name="OK", role="push button"), "Press")


if __name__ == "__main__":
    unittest.main(verbosity=2)
