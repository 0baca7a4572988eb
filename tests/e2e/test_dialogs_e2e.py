"""The alarm time and action dialogs on the real program, opened and filled in as a person would:
with the mouse on the main window's links and with its keyboard shortcuts."""

import time
import unittest

from harness.audio import MELODIES, match_melody
from harness.desktop import wait_until
from harness.zumbeta import ZumbetaTestCase

TIME_DIALOG = "Configuración de la alarma"
ACTION_DIALOG = "Configuración de la acción"
HOUR = "Hora (entre 0 y 23)"
MINUTE = "Minutos (entre 0 y 59)"
LOOP = "Loop hasta recibir respuesta"
CLOSE_AFTERWARDS = "Cerrar Zumbeta después"
MESSAGE = "Mostrar un mensaje"
PROMPT = "Escribe el mensaje que quieras que Zumbeta te recuerde:"
# Sirena lasts 1.6 s; the rest is room for a loaded machine and the sound server's latency.
SIRENA_LISTENING_S = 4.0


class DialogsTest(ZumbetaTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.states = cls.a11y.pyatspi

    def tearDown(self):
        # An armed alarm keeps the computer awake, which is no power request.
        requests = self.logind.power_requests()
        self.assertEqual([], requests, "a settings dialog never asks for power")

    # -- helpers ------------------------------------------------------------------------------

    def start(self, wall_clock=None):
        program, self.app, self.main = super().start(wall_clock=wall_clock)
        return program

    def shown_window(self, title=None, role=None, timeout=15):
        """The program's window of that title (or role), once it is on screen."""
        return wait_until(
            lambda: next((window for window in self.a11y.windows(self.app)
                          if window is not None and title in (None, window.name)
                          and role in (None, window.getRoleName())
                          and self.a11y.is_showing(window)), None),
            timeout=timeout, message=f"window {title or role!r} on screen")

    def message_box(self, timeout=15):
        return self.a11y.wait_for_alert(self.app, timeout=timeout)

    def wait_closed(self, window):
        wait_until(lambda: not self.a11y.is_showing(window), timeout=15,
                   message=f"{window.name!r} to close")

    def click(self, node, button=1):
        self.desktop.click(*self.a11y.center(node), button=button)

    def press(self, root, name):
        self.a11y.do_action(self.a11y.find(root, name=name, role="push button"), "Press")

    def open_by_link(self, link, title):
        self.click(self.a11y.find(self.main, name=link, role="link"))
        return self.shown_window(title)

    def open_by_keys(self, keys, title):
        # Without a window manager only a click hands the main window the keyboard focus.
        self.click(self.a11y.find(self.main, name="Son las:", role="label"))
        wait_until(lambda: self.has_state(self.main, self.states.STATE_ACTIVE), timeout=15,
                   message="the main window to become active")
        self.desktop.key(keys)
        return self.shown_window(title)

    def has_state(self, node, state):
        return node.getState().contains(state)

    def focused(self, node):
        return self.has_state(node, self.states.STATE_FOCUSED)

    def node(self, dialog, name):
        return self.a11y.find(dialog, name=name)

    def field_text(self, dialog, name):
        # A masked field shows blanks where no digit was typed.
        return self.node(dialog, name).queryText().getText(0, -1).strip()

    def fields(self, dialog):
        return self.field_text(dialog, HOUR), self.field_text(dialog, MINUTE)

    def set_fields(self, dialog, hour, minute):
        self.node(dialog, HOUR).queryEditableText().setTextContents(hour)
        self.node(dialog, MINUTE).queryEditableText().setTextContents(minute)

    def assert_alarm_time(self, text):
        self.a11y.find(self.main, name=text, role="link", timeout=15)

    def set_alarm_time(self, hour, minute):
        dialog = self.open_by_link("???", TIME_DIALOG)
        self.set_fields(dialog, hour, minute)
        self.press(dialog, "OK")
        self.wait_closed(dialog)
        self.assert_alarm_time(f"{hour}:{minute}")

    def assert_states(self, dialog, name, checked, enabled=True):
        node = self.node(dialog, name)
        self.assertEqual((checked, enabled),
                         (self.a11y.is_checked(node), self.a11y.is_enabled(node)), name)

    def pick_sound(self, dialog, name):
        """Opens the sound list with a click and clicks the entry, as a person picks one."""
        sounds = self.a11y.find(dialog, role="combo box")
        self.click(sounds)
        entry = self.a11y.find(sounds, name=name, role="list item", showing=True, timeout=15)
        self.click(entry)
        wait_until(lambda: sounds.name == name, timeout=15, message=f"{name!r} to be picked")

    def right_click_recording(self, dialog):
        """Right-clicks the sound list and returns what the sound server heard meanwhile."""
        sounds = self.a11y.find(dialog, role="combo box")
        self.sound.start_recording()
        try:
            self.click(sounds, button=3)
            time.sleep(SIRENA_LISTENING_S)
            # The melody plays on the window's thread: once the list answers, it has ended.
            self.assertTrue(self.a11y.is_showing(sounds))
        finally:
            recording = self.sound.stop_recording()
        return recording

    def assert_sirena(self, recording):
        heard = [round(segment.frequency_hz) for segment in recording.segments()]
        notes = match_melody(recording.segments(), MELODIES["Sirena"])
        matched = [note for note in notes if note.segment is not None
                   and abs(note.frequency_error_hz) <= 0.03 * note.frequency
                   and abs(note.duration_error_ms) <= 60]
        self.assertGreaterEqual(len(matched), 6, heard)

    def type_reminder(self, dialog, message):
        """Presses "Mostrar un mensaje", checks the prompt it opens and types the message."""
        self.click(self.node(dialog, MESSAGE))
        prompt = self.shown_window(MESSAGE)
        self.assertIn(PROMPT, [label.name for label in self.a11y.find_all(prompt, role="label")])
        entry = self.a11y.find(prompt, role="text")
        self.assertEqual("", entry.queryText().getText(0, -1))
        wait_until(lambda: self.focused(entry), timeout=15,
                   message="the prompt's entry to take the focus")
        self.desktop.type_text(message)
        wait_until(lambda: entry.queryText().getText(0, -1) == message, timeout=15,
                   message="the typed message")
        self.press(prompt, "OK")
        self.wait_closed(prompt)
        self.assert_states(dialog, MESSAGE, checked=True)

    # -- the alarm time dialog ----------------------------------------------------------------

    def test_time_typed_by_mouse_and_keyboard_shows_on_the_main_window(self):
        self.start()
        self.assert_alarm_time("???")
        dialog = self.open_by_link("???", TIME_DIALOG)
        # The hour field has the focus; a space moves on to the minutes, Enter is OK.
        wait_until(lambda: self.focused(self.node(dialog, HOUR)),
                   timeout=15, message="the hour field to take the focus")
        self.desktop.type_text("07 05")
        self.desktop.key("Return")
        self.wait_closed(dialog)
        self.assert_alarm_time("7:5")

        dialog = self.open_by_keys("alt+a", TIME_DIALOG)
        self.assertEqual(("7", "5"), self.fields(dialog))
        self.set_fields(dialog, "9", "30")
        self.press(dialog, "Cancelar")
        self.wait_closed(dialog)
        self.assert_alarm_time("7:5")

        # Cancel keeps what was typed, unchecked; Esc cancels too.
        dialog = self.open_by_keys("ctrl+a", TIME_DIALOG)
        self.assertEqual(("9", "30"), self.fields(dialog))
        self.set_fields(dialog, "23", "59")
        self.desktop.key("Escape")
        self.wait_closed(dialog)
        self.assert_alarm_time("7:5")

        # 24 and 60 are taken for 0 and 0.
        dialog = self.open_by_link("7:5", TIME_DIALOG)
        self.set_fields(dialog, "24", "60")
        self.press(dialog, "OK")
        self.wait_closed(dialog)
        self.assert_alarm_time("0:0")

    def test_wrong_times_are_refused_and_the_dialog_keeps_them(self):
        self.start()
        dialog = self.open_by_link("???", TIME_DIALOG)
        cases = [
            ("25", "10", "La hora no es correcta. (Tiene que ser de 0 a 23 )", HOUR),
            ("10", "61", "Los minutos no son correctos. (Tiene que ser de 0 a 59 )", MINUTE),
            # With both out of range the hour is told first.
            ("99", "99", "La hora no es correcta. (Tiene que ser de 0 a 23 )", HOUR),
            ("10", "", "Hora incorrecta", None),
            ("", "10", "Hora incorrecta", None),
        ]
        for hour, minute, message, focus_field in cases:
            with self.subTest(hour=hour, minute=minute):
                self.set_fields(dialog, hour, minute)
                self.press(dialog, "OK")
                box = self.message_box()
                self.assertEqual("Error", box.name)
                self.assertIn(message, self.a11y.alert_text(box))
                # What a screen reader reads first, a short message too.
                self.assertEqual(message, box.description)
                self.press(box, "OK")
                self.wait_closed(box)
                self.assertTrue(self.a11y.is_showing(dialog), "the time dialog stays open")
                self.assertEqual((hour, minute), self.fields(dialog))
                if focus_field:
                    # Without a window manager the dialog gets the focus back only by a click.
                    self.click(self.a11y.find(dialog, name="Son las:", role="label"))
                    wait_until(lambda: self.focused(self.node(dialog, focus_field)), timeout=15,
                               message=f"the focus in {focus_field!r}")
        self.press(dialog, "Cancelar")
        self.wait_closed(dialog)
        self.assert_alarm_time("???")

    # -- the action dialog --------------------------------------------------------------------

    def test_sirena_is_heard_on_right_click_and_stays_the_preset_after_cancel(self):
        self.start()
        dialog = self.open_by_keys("alt+c", ACTION_DIALOG)
        self.assertEqual("Chime", self.a11y.find(dialog, role="combo box").name)
        self.pick_sound(dialog, "Sirena")
        self.assert_sirena(self.right_click_recording(dialog))

        # Cancel shows Chime again, but the beeper keeps the last pick until the list changes.
        self.press(dialog, "Cancelar")
        self.wait_closed(dialog)
        dialog = self.open_by_keys("ctrl+c", ACTION_DIALOG)
        self.assertEqual("Chime", self.a11y.find(dialog, role="combo box").name)
        self.assert_sirena(self.right_click_recording(dialog))
        self.press(dialog, "OK")
        self.wait_closed(dialog)

    def test_shutdown_turns_the_loop_off_and_cancel_puts_it_back(self):
        self.start()
        dialog = self.open_by_link("Configurar acción", ACTION_DIALOG)
        self.assert_states(dialog, LOOP, checked=True)
        self.a11y.do_action(self.node(dialog, "Apagar el sistema"), "Toggle")
        wait_until(lambda: not self.a11y.is_enabled(self.node(dialog, LOOP)), timeout=15,
                   message="the loop option to be greyed out")
        self.assert_states(dialog, LOOP, checked=False, enabled=False)
        self.assert_states(dialog, "Apagar el sistema", checked=True)

        self.a11y.do_action(self.node(dialog, "Ejecutar programa"), "Toggle")
        wait_until(lambda: self.a11y.is_enabled(self.node(dialog, LOOP)), timeout=15,
                   message="the loop option to be available")
        self.assert_states(dialog, LOOP, checked=False)
        self.assert_states(dialog, "Apagar el sistema", checked=False)

        self.press(dialog, "Cancelar")
        self.wait_closed(dialog)
        dialog = self.open_by_link("Configurar acción", ACTION_DIALOG)
        self.assert_states(dialog, LOOP, checked=True)
        for action in ("Ejecutar programa", "Apagar el sistema", MESSAGE, "Ninguna, solo sonido"):
            self.assert_states(dialog, action, checked=False)

        # Closing afterwards leaves nothing to loop for; unticking it gives the option back.
        self.a11y.do_action(self.node(dialog, CLOSE_AFTERWARDS), "Toggle")
        wait_until(lambda: not self.a11y.is_enabled(self.node(dialog, LOOP)), timeout=15,
                   message="the loop option to be greyed out")
        self.assert_states(dialog, LOOP, checked=False, enabled=False)
        self.a11y.do_action(self.node(dialog, CLOSE_AFTERWARDS), "Toggle")
        wait_until(lambda: self.a11y.is_enabled(self.node(dialog, LOOP)), timeout=15,
                   message="the loop option to be available")
        self.assert_states(dialog, LOOP, checked=False)
        self.press(dialog, "OK")
        self.wait_closed(dialog)

    def test_reminder_typed_in_the_prompt_shows_when_the_alarm_fires(self):
        program = self.start(wall_clock="2026-12-15 07:00:00")
        self.set_alarm_time("7", "5")
        dialog = self.open_by_link("Configurar acción", ACTION_DIALOG)
        # Without the loop the alarm fires once and disarms itself.
        self.a11y.do_action(self.node(dialog, LOOP), "Toggle")
        self.type_reminder(dialog, "Primero")
        # Pressing the option again asks anew, from an empty text. The box shows the message as
        # typed: only the check for an empty one trims its blanks.
        message = "  Tomar la pastilla  "
        self.type_reminder(dialog, message)
        self.press(dialog, "OK")
        self.wait_closed(dialog)

        armed = self.a11y.find(self.main, name="Chequear para activar")
        self.a11y.do_action(armed, "Toggle")
        wait_until(lambda: self.a11y.is_checked(armed), timeout=15, message="the alarm armed")
        self.desktop.set_wall_clock(program, "2026-12-15 07:04:57")
        reminder = self.message_box(timeout=30)
        self.assertEqual("Zumbeta", reminder.name)
        self.assertIn(message, self.a11y.alert_text(reminder))
        self.assertEqual(message, reminder.description)
        self.assertFalse(self.a11y.is_checked(armed))
        self.press(reminder, "OK")
        self.wait_closed(reminder)


if __name__ == "__main__":
    unittest.main()
