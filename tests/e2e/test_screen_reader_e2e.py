"""The real program with the keyboard alone, under Orca (GNOME's screen reader) and a real window
manager (xfwm4): Tab reaches every control of the main window and Orca names each with its
role; Enter and Space follow a link as a click does; each of the program's message boxes (a wrong
or unreadable time, minutes out of range, a reminder) is read with its text, a short one too; the
context-menu keys open the window's menu, whose entries Orca reads."""

import unittest

from harness import orca
from harness.desktop import wait_until
from harness.shells import XfceDesktop
from harness.zumbeta import ZumbetaTestCase

# What Orca says as each control gets the focus: its name and role (and a box's state).
ARM_BOX = "Chequear para activar check box not checked."
MENU_ENTRIES = ("Minimizar a la barra de notificación.", "Acerca de...",
                "Me gusta este programa! Quiero donar.", "Más programas...", "Salir.")
# The time dialog with its heading, then the field that has the focus.
TIME_DIALOG = ("Configuración de la alarma dialog Configurar a las:", "Hora (entre 0 y 23) text.")
# at-spi2-core 2.56 names the role of a push button "button".
OK_BUTTON = ("OK push button.", "OK button.")
# Back in the window from its menu: Orca 43 names the window alone, Orca 48 with its role.
BACK_IN_THE_WINDOW = ("Zumbeta", "Zumbeta frame")


@unittest.skipIf(orca.missing(), orca.missing())
class ScreenReaderTest(ZumbetaTestCase):
    desktop_class = XfceDesktop

    def setUp(self):
        super().setUp()
        # An Orca of its own for each test: Orca 48 keeps the objects of a program that has ended
        # as dead by a hash that the next program's objects may get again, and then ignores them.
        self.reader = self.enterContext(orca.ScreenReader(self.desktop))

    def start_on_the_arm_box(self, wall_clock=None):
        """Starts the program; the window manager makes its window active and Orca reads the
        control that has the focus, the arm box."""
        mark = self.reader.mark()
        program, app, window = self.start(wall_clock=wall_clock)
        self.reader.wait_to_say("Zumbeta frame.", ARM_BOX, since=mark, timeout=30)
        return program, app, window

    def press(self, key, *utterances):
        """Presses a key and waits for Orca to say `utterances`."""
        mark = self.reader.mark()
        self.desktop.key(key)
        return self.reader.wait_to_say(*utterances, since=mark)

    def test_tab_names_every_control_with_its_role(self):
        self.start_on_the_arm_box()
        # Top to bottom as the window shows them, then round to the arm box again.
        for control in ("[+] link.", "??? link.", "Configurar acción link.", ARM_BOX):
            self.press("Tab", control)
        self.press("shift+Tab", "Configurar acción link.")

    def start_on_the_alarm_time(self):
        program, app, window = self.start_on_the_arm_box()
        self.press("shift+Tab", "Configurar acción link.")
        self.press("shift+Tab", "??? link.")
        return app

    def close_the_time_dialog(self, app):
        dialog = self.a11y.window(app, "Configuración de la alarma")
        self.press("Escape", "Zumbeta frame.", "??? link.")
        wait_until(lambda: not self.a11y.is_showing(dialog), message="the dialog to close")

    def test_enter_and_space_on_the_alarm_time_open_its_dialog(self):
        app = self.start_on_the_alarm_time()
        for key in ("Return", "space"):
            with self.subTest(key=key):
                self.press(key, *TIME_DIALOG)
                self.close_the_time_dialog(app)

    def test_a_wrong_hour_is_refused_in_a_box_orca_reads(self):
        app = self.start_on_the_alarm_time()
        self.press("Return", *TIME_DIALOG)
        # A space moves on from the hour to the minutes; the minutes are typed once Orca has
        # said where the focus went, or it reads the field with what is typed in it.
        self.desktop.type_text("25")
        self.press("space", "Minutos (entre 0 y 59) text.")
        self.desktop.type_text("0")
        self.press("Return", "alert Error.", "La hora no es correcta. (Tiene que ser de 0 a 23 )",
                   OK_BUTTON)
        # The box gives the dialog back, on the hour to put right.
        self.press("Return", *TIME_DIALOG)
        self.close_the_time_dialog(app)

    def assert_box_read(self, title, message, since):
        """Orca reads the box that shows: its role and title, its message and its button."""
        self.reader.wait_to_say(f"alert {title}.", message, OK_BUTTON, since=since, timeout=30)

    def test_an_unreadable_time_is_refused_in_a_box_orca_reads(self):
        """The box's message is two words, which Orca 48 skips as a label inside an alert."""
        app = self.start_on_the_alarm_time()
        self.press("Return", *TIME_DIALOG)
        self.desktop.type_text("10")
        self.press("space", "Minutos (entre 0 y 59) text.")
        mark = self.reader.mark()
        self.desktop.key("Return")  # no minutes
        self.assert_box_read("Error", "Hora incorrecta", since=mark)
        # Back in the dialog, where the focus was.
        self.press("Return", TIME_DIALOG[0], "Minutos (entre 0 y 59) text.")
        self.close_the_time_dialog(app)

    def test_minutes_out_of_range_are_refused_in_a_box_orca_reads(self):
        mark = self.reader.mark()
        self.start(args=("1500",))
        self.assert_box_read("Error", "Los minutos tienen que ser de 1 a 1439.", since=mark)
        self.press("Return", "Zumbeta frame.", ARM_BOX)

    def test_a_reminder_shows_in_a_box_orca_reads(self):
        program, app, window = self.start_on_the_arm_box("2026-12-15 07:00:00")
        # Set up through the accessibility bus: what counts here is what Orca reads when the
        # alarm shows the reminder.
        self.set_alarm_time(app, window, "7", "5")
        action = self.open_action_dialog(app, window)
        self.a11y.do_action(self.a11y.find(action, name="Loop hasta recibir respuesta"), "Toggle")
        self.desktop.click(*self.a11y.center(self.a11y.find(action, name="Mostrar un mensaje")))
        prompt = self.a11y.window(app, "Mostrar un mensaje")
        # Two words, as short as the wrong-time box's message.
        self.a11y.find(prompt, role="text").queryEditableText().setTextContents("Tomar pastilla")
        self.a11y.do_action(self.a11y.find(prompt, name="OK", role="push button"), "Press")
        wait_until(lambda: not self.a11y.is_showing(prompt), message="the prompt to close")
        self.a11y.do_action(self.a11y.find(action, name="OK", role="push button"), "Press")
        wait_until(lambda: not self.a11y.is_showing(action), message="the action dialog to close")
        armed = self.a11y.find(window, name="Chequear para activar")
        self.a11y.do_action(armed, "Toggle")
        wait_until(lambda: self.a11y.is_checked(armed), message="the alarm to be armed")
        mark = self.reader.mark()
        self.desktop.set_wall_clock(program, "2026-12-15 07:04:57")
        self.assert_box_read("Zumbeta", "Tomar pastilla", since=mark)

    def test_context_menu_keys_open_the_menu_and_orca_reads_its_entries(self):
        self.start_on_the_arm_box()
        for key in ("Menu", "shift+F10"):
            with self.subTest(key=key):
                self.desktop.key(key)
                for entry in MENU_ENTRIES:
                    self.press("Down", entry)
                self.press("Escape", BACK_IN_THE_WINDOW, ARM_BOX)


if __name__ == "__main__":
    unittest.main(verbosity=2)
