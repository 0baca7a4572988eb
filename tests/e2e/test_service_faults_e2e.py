"""Faults of the services the real program depends on: a logind that never answers, no system
bus, no session bus, no sound server or one killed mid-melody and restarted, a HOME that cannot be
written, a lock left by a killed copy.
The program must keep running, fire, send each power request once, and never crash.

Every alarm here is the shutdown timer `zumbeta 1` started at 10:00:55 (faked): it arms 10:1,
and the first clock tick after 10:01:00 fires it and asks for the power-off.
"""

import os
import signal
import time
import unittest

from harness.audio import MELODIES, SoundServer, sounds_like
from harness.desktop import wait_until
from harness.system_bus import LOGIND_MANAGER
from harness.zumbeta import ZumbetaTestCase, sanitizer_reports

SHUTDOWN_TIMER = ["1"]
BEFORE_THE_MINUTE = "2026-12-15 10:00:55"
HANG_SECONDS = 25


# One class: pyatspi stays bound to the first accessibility bus of the process.
class ServiceFaultTest(ZumbetaTestCase):
    def power_offs(self):
        return [(method, list(args)) for method, args in self.logind.calls()
                if method == "PowerOff"]

    def start_timer(self, env=None):
        """The shutdown timer with `env` over the desktop's; stopped and checked at the end."""
        program = self.desktop.start_zumbeta(SHUTDOWN_TIMER, wall_clock=BEFORE_THE_MINUTE,
                                             env=env)
        self.addCleanup(lambda: self.assertEqual([], sanitizer_reports(program)))
        self.addCleanup(program.stop)
        return program

    def main_window_shown(self):
        return self.desktop.search_windows("--onlyvisible", "--name", "^Zumbeta$")

    def assert_fires_once_and_runs_on(self, program):
        wait_until(self.power_offs, timeout=30, message="the power request")
        time.sleep(5)  # the later ticks of the minute ask nothing more
        self.assertEqual([("PowerOff", [True])], self.power_offs())
        self.assertTrue(program.running(), program.output())

    def choose_salir(self, window):
        """Opens the "[+]" menu and picks its last item; returns when the key went out."""
        self.desktop.click(*self.a11y.center(self.a11y.find(window, name="[+]")))
        time.sleep(0.5)
        chosen = time.monotonic()
        self.desktop.key("Up", "Return")
        return chosen

    def test_logind_that_never_answers(self):
        self.logind.add_method(LOGIND_MANAGER, "PowerOff", "b", "",
                               f"import time; time.sleep({HANG_SECONDS})")
        hang_start = time.monotonic()
        program, app, window = self.start(SHUTDOWN_TIMER, wall_clock=BEFORE_THE_MINUTE)
        armed = self.a11y.find(window, name="Chequear para activar")
        # The single shot unticks the box as it fires; the request then hangs at the mock.
        wait_until(lambda: not self.a11y.is_checked(armed), timeout=30, message="the firing")
        fired = time.monotonic()
        self.a11y.do_action(armed, "Toggle")
        wait_until(lambda: self.a11y.is_checked(armed), timeout=5, interval=0.01,
                   message="the window to take a click")
        answered_ms = (time.monotonic() - fired) * 1000
        # Armed again within the alarm minute, the next tick would fire (and ask) once more.
        self.a11y.do_action(armed, "Toggle")
        wait_until(lambda: not self.a11y.is_checked(armed), timeout=5, interval=0.01,
                   message="the window to take a second click")
        asked_to_end = self.choose_salir(window)
        self.assertEqual(0, program.wait(timeout=10), program.output())
        ended_s = time.monotonic() - asked_to_end
        print(f"logind hanging: click seen {answered_ms:.0f} ms after the firing, "
              f"'Salir' ended the program in {ended_s:.2f} s", flush=True)
        # Once the mock answers again, it holds the one request.
        time.sleep(max(0.0, HANG_SECONDS - (time.monotonic() - hang_start)) + 1)
        self.assertEqual([("PowerOff", [True])], self.power_offs())

    def test_no_system_bus(self):
        missing = "unix:path=" + os.path.join(self.desktop.scratch, "no-system-bus")
        program = self.start_timer({"DBUS_SYSTEM_BUS_ADDRESS": missing})
        time.sleep(15)  # past the minute
        self.assertTrue(program.running(), program.output())
        self.assertEqual([], self.power_offs())

    def test_no_session_bus(self):
        missing = "unix:path=" + os.path.join(self.desktop.scratch, "no-session-bus")
        program = self.start_timer({"DBUS_SESSION_BUS_ADDRESS": missing})
        wait_until(self.main_window_shown, timeout=40, message="the main window")
        self.assert_fires_once_and_runs_on(program)

    def test_no_sound_server(self):
        config = os.path.join(self.desktop.scratch, "dead-sound.conf")
        with open(config, "w", encoding="ascii") as alsa:
            socket = os.path.join(self.desktop.scratch, "no-pulse")
            alsa.write(f'pcm.!default {{\n    type pulse\n    server "unix:{socket}"\n}}\n')
        # The pulse plugin finds no server behind its socket from the start. Looping, silently:
        # the clock stops at the alarm minute and the window still answers.
        program, armed = self.reach_looping_alarm(
            {"ALSA_CONFIG_PATH": config, "PULSE_SERVER": "unix:" + socket})
        time.sleep(11)  # two more loop ticks into no device
        self.assertTrue(program.running(), program.output())
        self.a11y.do_action(armed, "Toggle")
        wait_until(lambda: not self.a11y.is_checked(armed), timeout=10, message="the answer")

    def reach_looping_alarm(self, env):
        """Starts zumbeta with these variables and brings it to the alarm minute of a looping
        alarm at 7:5 with the speaker (the defaults); returns the program and the arming box."""
        program = self.desktop.start_zumbeta(wall_clock="2026-12-15 07:00:00", env=env)
        self.addCleanup(lambda: self.assertEqual([], sanitizer_reports(program)))
        self.addCleanup(program.stop)
        app = self.a11y.application(program.pid, timeout=40)
        window = self.a11y.window(app, "Zumbeta", timeout=40)
        armed = self.set_alarm_time(app, window, 7, 5, arm=True)
        self.desktop.set_wall_clock(program, "2026-12-15 07:04:57")
        wait_until(lambda: len(self.a11y.find_all(window, name="7:5")) == 2,
                   timeout=20, message="the alarm minute")
        return program, armed

    def test_sound_server_killed_mid_melody_and_restarted(self):
        with SoundServer() as server:
            env = dict(server.env)
            env.pop("XDG_RUNTIME_DIR")
            program, armed = self.reach_looping_alarm(env)
            # Melodies start every 5 s; "Chime" lasts 320 ms: kill inside the second one.
            time.sleep(5.1)
            server.kill()
            time.sleep(11)  # two loop ticks with no server
            self.assertTrue(program.running(), program.output())
            self.assertTrue(self.a11y.is_checked(armed))

            server.restart()
            server.start_recording()
            time.sleep(11)
            recording = server.stop_recording()
            self.assertTrue(program.running(), program.output())
            bursts = recording.bursts()
            self.assertGreaterEqual(len(bursts), 1, "no alarm heard after the restart")
            self.assertTrue(any(sounds_like(burst, MELODIES["Chime"]) for burst in bursts))
            self.a11y.do_action(armed, "Toggle")
            wait_until(lambda: not self.a11y.is_checked(armed), timeout=10, message="the answer")

    def test_home_not_writable(self):
        home = os.path.join(self.desktop.scratch, "home-is-a-file")
        with open(home, "w", encoding="ascii") as file:
            file.write("not a folder\n")
        unset = {key: "" for key in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME")}
        program = self.start_timer({"HOME": home, **unset})
        wait_until(self.main_window_shown, timeout=40, message="the main window")
        self.assert_fires_once_and_runs_on(program)

    def test_lock_left_by_a_killed_copy(self):
        killed = self.start_timer()
        wait_until(self.main_window_shown, timeout=40, message="the first copy's window")
        killed.process.send_signal(signal.SIGKILL)
        killed.wait()
        runtime = self.desktop.env["XDG_RUNTIME_DIR"]
        self.assertTrue(os.path.exists(os.path.join(runtime, "zumbeta.lock")))
        self.logind.clear_calls()

        successor = self.start_timer()
        wait_until(self.main_window_shown, timeout=40, message="the new copy's window")
        self.assertTrue(successor.running(), successor.output())
        later = self.desktop.start_zumbeta()
        self.assertEqual(0, later.wait(timeout=30), later.output())
        self.assert_fires_once_and_runs_on(successor)


if __name__ == "__main__":
    unittest.main(verbosity=2)
