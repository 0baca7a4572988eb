"""Staying awake for an armed alarm: the real program's sleep inhibitors, read from the mock logind
with ListInhibitors (an inhibitor leaves that list when the program closes its descriptor)."""

import unittest

import dbus

from harness.desktop import Desktop, wait_until
from harness.system_bus import LOGIND_MANAGER, LOGIND_PATH, JoinedBus, MockLogind, MockService
from harness.zumbeta import ZumbetaTestCase, sanitizer_reports

ARMED = "Chequear para activar"


class SleepInhibitorTest(ZumbetaTestCase):
    def inhibitors(self):
        manager = dbus.Interface(
            self.logind.bus.connection().get_object("org.freedesktop.login1", LOGIND_PATH),
            LOGIND_MANAGER)
        return [tuple(str(field) for field in inhibitor[:4])
                for inhibitor in manager.ListInhibitors()]

    def wait_for_inhibitors(self, expected, message):
        wait_until(lambda: self.inhibitors() == expected, timeout=15, message=message)
        self.assertEqual(expected, self.inhibitors())

    def test_arming_holds_one_inhibitor_and_disarming_closes_it(self):
        program, app, window = self.start(wall_clock="2026-12-15 06:30:00")
        self.set_alarm_time(app, window, "7", "5")
        self.a11y.settle(1)
        self.assertEqual([], self.inhibitors(), "nothing is held while unarmed")

        armed = self.a11y.find(window, name=ARMED)
        self.a11y.do_action(armed, "Toggle")
        self.wait_for_inhibitors([("sleep:idle", "Zumbeta", "Alarma a las 7:05", "block")],
                                 "the inhibitor of the armed alarm")
        self.a11y.do_action(armed, "Toggle")
        self.wait_for_inhibitors([], "the inhibitor to be released")
        # Arming again takes a new one, still only one.
        self.a11y.do_action(armed, "Toggle")
        self.wait_for_inhibitors([("sleep:idle", "Zumbeta", "Alarma a las 7:05", "block")],
                                 "the inhibitor of the alarm armed again")

    def test_shutdown_timer_holds_it_until_it_fires(self):
        program, app, window = self.start(["15"], wall_clock="2026-12-15 10:50:00")
        self.wait_for_inhibitors([("sleep:idle", "Zumbeta", "Alarma a las 11:05", "block")],
                                 "the inhibitor of the shutdown timer")
        self.desktop.set_wall_clock(program, "2026-12-15 11:04:57")
        wait_until(lambda: any(call[0] == "PowerOff" for call in self.logind.calls()), timeout=20,
                   message="the shutdown request")
        self.wait_for_inhibitors([], "the inhibitor to be released once fired")
        self.assertTrue(program.running())

    def test_session_power_managers_are_asked_too(self):
        # name, path, interface, inhibit signature and the arguments it gets, release method
        managers = [
            ("org.freedesktop.PowerManagement", "/org/freedesktop/PowerManagement/Inhibit",
             "org.freedesktop.PowerManagement.Inhibit", "ss",
             ["Zumbeta", "Alarma a las 11:05"], "UnInhibit"),
            ("org.gnome.SessionManager", "/org/gnome/SessionManager",
             "org.gnome.SessionManager", "susu", ["Zumbeta", 0, "Alarma a las 11:05", 12],
             "Uninhibit"),
        ]
        session = self.enterContext(JoinedBus("session",
                                              self.desktop.env["DBUS_SESSION_BUS_ADDRESS"]))
        for name, path, interface, signature, arguments, release in managers:
            with self.subTest(manager=name), MockService(session, name, path, interface) as mock:
                mock.add_method(interface, "Inhibit", signature, "u", "ret = 42")
                mock.add_method(interface, release, "u", "", "")
                program, app, window = self.start(["15"], wall_clock="2026-12-15 10:50:00")
                wait_until(lambda: mock.calls(), message=f"a request to {name}")
                self.assertEqual([("Inhibit", arguments)], mock.calls())
                self.wait_for_inhibitors([("sleep:idle", "Zumbeta", "Alarma a las 11:05",
                                           "block")], "logind's inhibitor beside it")
                self.a11y.do_action(self.a11y.find(window, name=ARMED), "Toggle")
                wait_until(lambda: len(mock.calls()) == 2, message=f"the release at {name}")
                self.assertEqual([("Inhibit", arguments), (release, [42])], mock.calls())
                program.stop()


class RefusedInhibitorTest(unittest.TestCase):
    """A logind that refuses the inhibitor: the alarm is armed and fires all the same. Read
    without the accessibility bus, which in this process belongs to the other class."""

    def test_alarm_still_fires_and_the_refusal_is_logged_once(self):
        with MockLogind() as logind, Desktop(extra_env=logind.env) as desktop:
            logind.add_method(
                LOGIND_MANAGER, "Inhibit", "ssss", "h",
                "raise dbus.exceptions.DBusException('not allowed', "
                "name='org.freedesktop.DBus.Error.AccessDenied')")
            program = desktop.start_zumbeta(["15"], wall_clock="2026-12-15 10:50:00")
            wait_until(lambda: "zumbeta.power" in program.output(), timeout=30,
                       message="the refusal in the log")
            desktop.set_wall_clock(program, "2026-12-15 11:04:57")
            wait_until(lambda: any(call[0] == "PowerOff" for call in logind.calls()), timeout=20,
                       message="the shutdown request")
            program.stop()
            lines = [line for line in program.output().splitlines() if "zumbeta.power" in line]
            self.assertEqual(1, len(lines), lines)
            self.assertIn("AccessDenied", lines[0])
            self.assertEqual([], sanitizer_reports(program))


if __name__ == "__main__":
    unittest.main()
