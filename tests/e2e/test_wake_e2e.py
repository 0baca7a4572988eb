"""Waking the computer for the alarm, and noticing a resume at once: the real program with the
mock logind emitting PrepareForSleep around a wall clock moved forward with faketime, a mock of
Plasma's power management on the session bus, and the CLOCK_REALTIME_ALARM timer with and
without the capability it needs (the program is started without CAP_WAKE_ALARM through setpriv).
A real alarm timer set here only wakes a sleeping machine, and it goes when the program ends."""

import os
import time
import unittest

import dbus

from harness.desktop import wait_until, zumbeta_binary
from harness.system_bus import LOGIND_MANAGER, JoinedBus, MockService
from harness.zumbeta import ZumbetaTestCase, sanitizer_reports

PLASMA = "org.kde.Solid.PowerManagement"
PLASMA_PATH = "/org/kde/Solid/PowerManagement"
CAP_WAKE_ALARM = 35
CLOCK_REALTIME = 0
CLOCK_REALTIME_ALARM = 8
SINGLE_SHOT = ["Loop hasta recibir respuesta"]


def has_wake_capability():
    with open("/proc/self/status", encoding="ascii") as status:
        effective = next(line for line in status if line.startswith("CapEff:"))
    return bool(int(effective.split()[1], 16) >> CAP_WAKE_ALARM & 1)


def timers(pid):
    """The program's timerfds, as {"clockid": ..., "settime flags": ..., "it_value": ...}."""
    found = []
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            if os.readlink(f"/proc/{pid}/fd/{fd}") != "anon_inode:[timerfd]":
                continue
            with open(f"/proc/{pid}/fdinfo/{fd}", encoding="ascii") as info:
                fields = dict(line.split(":", 1) for line in info if ":" in line)
        except FileNotFoundError:
            continue
        found.append({key.strip(): value.strip() for key, value in fields.items()})
    return found


def alarm_timer_set(pid):
    return [timer for timer in timers(pid) if int(timer["clockid"]) == CLOCK_REALTIME_ALARM
            and timer["it_value"] != "(0, 0)"]


def power_lines(program):
    return [line for line in program.output().splitlines() if "zumbeta.power" in line]


class WakeTest(ZumbetaTestCase):
    def start_armed(self, wall_clock, without_capability=False, hour=7, minute=5):
        """zumbeta at `wall_clock` (None: the real one) with a single-shot melody alarm armed for
        7:05 or the given time."""
        if without_capability:
            program = self.desktop.start(
                ["setpriv", "--bounding-set", "-wake_alarm", "--inh-caps", "-wake_alarm",
                 zumbeta_binary()], wall_clock=wall_clock, name="zumbeta")
            self.addCleanup(lambda: self.assertEqual([], sanitizer_reports(program)))
            self.addCleanup(program.stop)
            app = self.a11y.application(program.pid, timeout=40)
            window = self.a11y.window(app, "Zumbeta", timeout=40)
        else:
            program, app, window = self.start(wall_clock=wall_clock)
        armed = self.set_alarm_time(app, window, hour, minute, action_toggles=SINGLE_SHOT,
                                    arm=True)
        wait_until(lambda: self.a11y.is_checked(armed), message="the alarm to be armed")
        return program, armed

    def sleep_until(self, program, wall_clock):
        """The computer sleeps and resumes at about `wall_clock` (faketime's clock file moves it
        within some seconds of that), as logind announces it."""
        mock = self.logind.mock()
        mock.EmitSignal(LOGIND_MANAGER, "PrepareForSleep", "b", [dbus.Boolean(True)])
        self.desktop.set_wall_clock(program, wall_clock)
        time.sleep(1.2)  # faketime reads its clock file at most once a second
        mock.EmitSignal(LOGIND_MANAGER, "PrepareForSleep", "b", [dbus.Boolean(False)])

    def test_slept_through_the_alarm_it_rings_on_resume(self):
        program, armed = self.start_armed("2026-12-15 07:00:00")
        self.sleep_until(program, "2026-12-15 07:20:30")
        wait_until(lambda: not self.a11y.is_checked(armed), timeout=10,
                   message="the missed alarm to go off")
        self.assertEqual([], power_lines(program))

    def test_missed_by_more_than_half_an_hour_it_is_only_logged(self):
        program, armed = self.start_armed("2026-12-15 07:00:00")
        self.sleep_until(program, "2026-12-15 07:40:30")
        wait_until(lambda: "missed by 35 minutes" in program.output(), timeout=10,
                   message="the missed alarm in the log")
        self.assertTrue(self.a11y.is_checked(armed), "armed for the next day")
        self.assertEqual(1, len(power_lines(program)), power_lines(program))

    def test_a_shutdown_timer_is_not_carried_out_after_sleeping_through_it(self):
        program, app, window = self.start(["5"], wall_clock="2026-12-15 07:00:00")
        self.a11y.find(window, name="7:5", role="link")
        self.sleep_until(program, "2026-12-15 07:30:30")
        wait_until(lambda: "missed by 25 minutes" in program.output(), timeout=10,
                   message=f"the missed shutdown in the log: {program.output()}")
        self.assertIn("shutdown of 7:05", program.output())
        self.assertFalse(self.a11y.is_checked(self.a11y.find(window, name="Chequear para activar")))
        self.assertEqual([], [call for call in self.logind.calls() if call[0] == "PowerOff"])

    @unittest.skipUnless(has_wake_capability(), "needs CAP_WAKE_ALARM (root has it here)")
    def test_with_the_capability_the_alarm_timer_wakes_the_computer(self):
        # On the real clock: libfaketime shifts the times of timerfds too, a disarming zero among
        # them. The alarm is two hours away, so it cannot go off during the test.
        program, armed = self.start_armed(None, hour=(time.localtime().tm_hour + 2) % 24)
        wait_until(lambda: alarm_timer_set(program.pid), message="the alarm timer to be set")
        # Steps of the wall clock are watched by a timer cancelled when the clock is set.
        self.assertTrue(any(int(timer["clockid"]) == CLOCK_REALTIME
                            and int(timer["settime flags"], 8) == 3
                            for timer in timers(program.pid)), timers(program.pid))
        self.a11y.do_action(armed, "Toggle")
        # A cancelled alarm timer goes on showing its old time in fdinfo; what tells is the last
        # setting, the relative zero that disarms it (the program sets alarms as absolute times).
        wait_until(lambda: any(int(timer["clockid"]) == CLOCK_REALTIME_ALARM
                               and int(timer["settime flags"], 8) == 0
                               for timer in timers(program.pid)),
                   message="the timer to be cancelled")
        self.assertEqual([], power_lines(program))

    def test_without_the_capability_plasma_schedules_the_wakeup(self):
        session = self.enterContext(JoinedBus("session",
                                              self.desktop.env["DBUS_SESSION_BUS_ADDRESS"]))
        plasma = self.enterContext(MockService(session, PLASMA, PLASMA_PATH, PLASMA))
        plasma.add_method(PLASMA, "scheduleWakeup", "sot", "u", "ret = 7")
        plasma.add_method(PLASMA, "clearWakeup", "i", "", "")
        program, armed = self.start_armed("2026-12-15 06:00:00", without_capability=True)
        wait_until(lambda: plasma.calls(), message="the wake-up asked of Plasma")
        [(method, (service, path, moment))] = plasma.calls()
        self.assertEqual("scheduleWakeup", method)
        self.assertEqual(time.mktime(time.strptime("2026-12-15 07:05", "%Y-%m-%d %H:%M")),
                         moment)
        # Plasma calls the program back when the time comes; it answers.
        callback = session.connection().get_object(service, path)
        callback.wakeupCallback(dbus.Int32(7), dbus_interface="org.kde.PowerManagement")
        self.assertEqual([], alarm_timer_set(program.pid))

        self.a11y.do_action(armed, "Toggle")
        wait_until(lambda: len(plasma.calls()) == 2, message="the wake-up to be cleared")
        self.assertEqual(("clearWakeup", [7]), plasma.calls()[1])
        # Armed again, then the program ends: it leaves no wake-up behind.
        self.a11y.do_action(armed, "Toggle")
        wait_until(lambda: len(plasma.calls()) == 3, message="the wake-up asked again")
        self.a11y.settle(1)  # for the mock's answer, its cookie, to reach the program
        program.stop()
        self.assertEqual([("scheduleWakeup", [service, path, moment]), ("clearWakeup", [7])],
                         plasma.calls()[2:])
        self.assertEqual([], power_lines(program))

    def test_without_the_capability_or_plasma_it_says_so_once(self):
        program, armed = self.start_armed("2026-12-15 06:00:00", without_capability=True)
        wait_until(lambda: power_lines(program), message="the refusal in the log")
        # Disarmed and armed again, the alarm asks once more; the answer is not logged again.
        self.a11y.do_action(armed, "Toggle")
        wait_until(lambda: not self.a11y.is_checked(armed), message="the alarm to be disarmed")
        self.a11y.do_action(armed, "Toggle")
        wait_until(lambda: self.a11y.is_checked(armed), message="the alarm to be armed again")
        self.a11y.settle(2)
        lines = power_lines(program)
        self.assertEqual(1, len(lines), lines)
        self.assertIn("cannot wake the computer for the alarm", lines[0])
        self.assertIn("Operation not permitted", lines[0])
        self.assertIn(PLASMA, lines[0])


if __name__ == "__main__":
    unittest.main()
