"""The alarm clock and shutdown timer, driven on the real program as a person would."""

import contextlib
import os
import signal
import time
import unittest

from harness.audio import MELODIES, sounds_like
from harness.desktop import wait_until
from harness.system_bus import MockService
from harness.zumbeta import ZumbetaTestCase

GNOME_SESSION = ("org.gnome.SessionManager", "/org/gnome/SessionManager",
                 "org.gnome.SessionManager")


def heard_tones(recording):
    return [round(segment.frequency_hz) for segment in recording.segments()]


class AlarmTest(ZumbetaTestCase):
    def test_shutdown_timer_powers_off_once_in_silence(self):
        program, app, window = self.start(["15"], wall_clock="2026-12-15 10:50:00")
        self.a11y.find(window, name="11:5", role="link")
        armed = self.a11y.find(window, name="Chequear para activar")
        self.assertTrue(self.a11y.is_checked(armed))

        dialog = self.open_action_dialog(app, window)
        self.assertFalse(self.a11y.is_checked(self.a11y.find(dialog, name="Speaker")))
        self.assertTrue(self.a11y.is_checked(self.a11y.find(dialog, name="Apagar el sistema")))
        loop = self.a11y.find(dialog, name="Loop hasta recibir respuesta")
        self.assertFalse(self.a11y.is_checked(loop))
        self.assertFalse(self.a11y.is_enabled(loop))
        self.a11y.do_action(self.a11y.find(dialog, name="OK", role="push button"), "Press")
        wait_until(lambda: not self.a11y.is_showing(dialog), message="the dialog to close")

        self.sound.start_recording()
        self.desktop.set_wall_clock(program, "2026-12-15 11:04:56")
        # Arming already asked logind to stay awake; the power request comes at the minute.
        wait_until(lambda: any(call[0] == "PowerOff" for call in self.logind.calls()),
                   timeout=20, message="a power request")
        time.sleep(6)  # a later tick of the same minute must not ask again
        recording = self.sound.stop_recording()
        power_offs = [call for call in self.logind.calls() if call[0] == "PowerOff"]
        self.assertEqual([("PowerOff", [True])], [(m, list(a)) for m, a in power_offs])
        self.assertTrue(recording.is_silent(), heard_tones(recording))
        self.assertTrue(program.running(), "the program keeps running after asking")

    def shut_down_and_close(self, forced):
        """Runs the command-line shutdown timer with "Cerrar Zumbeta después" ticked (and the
        forced kind when asked) to its firing; returns the program's exit status."""
        program, app, window = self.start(["15"], wall_clock="2026-12-15 10:50:00")
        dialog = self.open_action_dialog(app, window)
        if forced:
            self.desktop.click(*self.a11y.center(self.a11y.find(dialog, name="Apagar el sistema")),
                               button=3)
            self.a11y.settle(1)
            # "Apagado normal", then "Forzar apagado".
            self.desktop.key("Down")
            self.desktop.key("Down")
            self.desktop.key("Return")
            self.a11y.settle(0.5)
        self.a11y.do_action(self.a11y.find(dialog, name="Cerrar Zumbeta después"), "Toggle")
        self.a11y.do_action(self.a11y.find(dialog, name="OK", role="push button"), "Press")
        wait_until(lambda: not self.a11y.is_showing(dialog), message="the dialog to close")
        self.desktop.set_wall_clock(program, "2026-12-15 11:04:56")
        return program.wait(timeout=30)

    def test_shutdown_then_closing_still_reaches_its_service_once(self):
        # (forced, a session manager on the bus, whether it is the one asked)
        for forced, with_manager, manager_asked in ((False, False, False), (False, True, True),
                                                    (True, True, False)):
            with self.subTest(forced=forced, session_manager=with_manager):
                self.logind.clear_calls()
                session = (MockService(self.desktop.session_bus(), *GNOME_SESSION)
                           if with_manager else contextlib.nullcontext())
                with session as manager:
                    if manager:
                        manager.add_method(GNOME_SESSION[2], "Shutdown", "", "", "")
                    self.assertEqual(0, self.shut_down_and_close(forced))
                    shutdowns = [call for call in manager.calls()
                                 if call[0] == "Shutdown"] if manager else []
                power_offs = [call for call in self.logind.calls() if call[0] == "PowerOff"]
                self.assertEqual([("Shutdown", [])] if manager_asked else [], shutdowns)
                self.assertEqual([] if manager_asked else [("PowerOff", [True])], power_offs)

    def test_session_ending_right_after_a_shutdown_request_still_lets_it_through(self):
        # The session manager takes a moment to refuse, and the session ends meanwhile: the
        # ending signal must let the answer come and the fallback reach logind.
        started = os.path.join(self.desktop.scratch, "shutdown-asked")
        refuse_later = (f"open({started!r}, 'w').close(); import time; time.sleep(1.5); "
                        "raise dbus.exceptions.DBusException('not now', "
                        "name='org.gnome.SessionManager.NotInRunning')")
        for ending in (signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=ending.name):
                self.logind.clear_calls()
                with MockService(self.desktop.session_bus(), *GNOME_SESSION) as manager:
                    manager.add_method(GNOME_SESSION[2], "Shutdown", "", "", refuse_later)
                    program, _, _ = self.start(["15"], wall_clock="2026-12-15 10:50:00")
                    self.desktop.set_wall_clock(program, "2026-12-15 11:04:56")
                    wait_until(lambda: os.path.exists(started), timeout=20,
                               message="the shutdown asked of the session manager")
                    os.remove(started)
                    program.process.send_signal(ending)
                    self.assertEqual(0, program.wait(timeout=15))
                power_offs = [call for call in self.logind.calls() if call[0] == "PowerOff"]
                self.assertEqual([("PowerOff", [True])], [(m, list(a)) for m, a in power_offs])

    def test_second_start_alerts_the_first_and_exits(self):
        first, app, window = self.start()
        second = self.start_program()
        self.assertEqual(0, second.wait(timeout=15))
        self.assertTrue(first.running())
        zumbetas = [a for a in self.a11y.applications() if a is not None and a.name.lower() == "zumbeta"]
        self.assertEqual([first.pid], [a.get_process_id() for a in zumbetas])

    def test_two_copies_at_once_leave_one(self):
        copies = [self.start_program() for _ in range(2)]
        wait_until(lambda: any(not copy.running() for copy in copies), timeout=15,
                   message="one copy to give way")
        time.sleep(1)
        running = [copy for copy in copies if copy.running()]
        self.assertEqual(1, len(running))
        ended = next(copy for copy in copies if not copy.running())
        self.assertEqual(0, ended.wait())

    def test_armed_without_a_time_reports_it(self):
        program, app, window = self.start()
        self.a11y.do_action(self.a11y.find(window, name="Chequear para activar"), "Toggle")
        alert = self.a11y.wait_for_alert(app, timeout=15)
        self.assertEqual("Zumbeta", alert.name)
        self.assertIn("'???' is not a valid time.", self.a11y.alert_text(alert))
        time.sleep(5)  # the next tick while the box is open adds no second one
        alerts = [w for w in self.a11y.windows(app) if w is not None and w.getRoleName() == "alert"
                  and self.a11y.is_showing(w)]
        self.assertEqual(1, len(alerts))

    def test_single_shot_alarm_sounds_chime_once(self):
        program, app, window = self.start(wall_clock="2026-12-15 07:00:00")
        armed = self.set_alarm_time(app, window, 7, 5,
                                    action_toggles=["Loop hasta recibir respuesta"], arm=True)

        self.sound.start_recording()
        self.desktop.set_wall_clock(program, "2026-12-15 07:04:57")
        wait_until(lambda: not self.a11y.is_checked(armed), timeout=20, message="the alarm to fire")
        time.sleep(9)
        recording = self.sound.stop_recording()
        bursts = recording.bursts()
        self.assertEqual(1, len(bursts), heard_tones(recording))
        self.assertTrue(sounds_like(bursts[0], MELODIES["Chime"]), heard_tones(recording))
        self.assertEqual([], [c for c in self.logind.calls() if c[0] == "PowerOff"])


if __name__ == "__main__":
    unittest.main()
