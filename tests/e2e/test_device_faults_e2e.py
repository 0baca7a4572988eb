"""Faults of the places the real program keeps its sound and its lock in: the sound device absent
or held by another client (and then freed), and XDG_RUNTIME_DIR unset, missing or not writable.

A sound fault must leave the alarm working: it fires at its minute, the minimised window asks for
attention, the loop can be answered, the failure is logged once and "Salir" ends the program
with 0. A runtime-folder fault must still let exactly one copy run, with a line saying why the
lock moved to the cache folder.
"""

import os
import re
import subprocess
import time
import unittest
import wave

from harness import tray
from harness.audio import MELODIES, RATE, sounds_like
from harness.desktop import wait_until, zumbeta_binary
from harness.windows import hide_through_menu, main_window, open_menu, urgent
from harness.zumbeta import ZumbetaTestCase, sanitizer_reports

BEFORE_THE_ALARM = "2026-12-15 07:00:00"
JUST_BEFORE_THE_MINUTE = "2026-12-15 07:04:57"
# The loop sounds again every 5 s.
LOOP_PERIOD = 5
WAV_FAILURE = re.compile(r"^zumbeta\.sound: the sound device (could not be opened|refused)",
                         re.MULTILINE)
SOUND_LINE = re.compile(r"^zumbeta\.sound: .*$", re.MULTILINE)
# Said once where no sound server answers: the output's level is no tone failure.
NOT_CHECKED = re.compile(r"^zumbeta\.sound: no sound server answers: .*not checked")
# What the sound library prints by itself on stderr.
ALSA_LIBRARY_LINE = re.compile(r"^ALSA lib .*$", re.MULTILINE)
# Copies started at once, as a desktop's autostart and a person's clicks can.
AT_ONCE = 20


def unset(*variables):
    """A launcher that starts the program with these variables removed from its environment."""
    return ["env"] + [option for name in variables for option in ("-u", name)]


class SinkHolder:
    """A sink of the test's sound server that one client holds for itself: a passthrough stream
    (as for compressed audio to a receiver) keeps it, and the server refuses every other stream
    on it with "Device or resource busy"."""

    SINK = "zumbeta_held"

    def __init__(self, server):
        self._env = {**os.environ, **server.env}
        self._holder = None
        self._module = self._pactl("load-module", "module-null-sink", f"sink_name={self.SINK}",
                                   f"rate={RATE}", "channels=1", "formats=ac3-iec61937;pcm")
        self.hold()

    def _pactl(self, *arguments):
        return subprocess.run(["pactl", *arguments], env=self._env, check=True, text=True,
                              capture_output=True, timeout=10).stdout.strip()

    def _stream(self, *options):
        with open("/dev/zero", "rb") as zeros:
            return subprocess.Popen(
                ["pacat", "--playback", f"--device={self.SINK}", "--raw", "--format=s16le",
                 f"--rate={RATE}", "--channels=1", *options],
                env=self._env, stdin=zeros, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def _streams(self):
        """The number of streams on the held sink."""
        sink = next(line.split()[0] for line in self._pactl("list", "short", "sinks").splitlines()
                    if line.split()[1] == self.SINK)
        return sum(line.split()[1] == sink
                   for line in self._pactl("list", "short", "sink-inputs").splitlines())

    def hold(self):
        self._holder = self._stream("--passthrough")
        wait_until(lambda: self._streams() == 1, message="the passthrough stream")

    def free(self):
        """Ends the holder; a silent stream then keeps the freed sink running, as an idle null
        sink would swallow the start of the next sound."""
        self._holder.terminate()
        self._holder.wait()
        self._holder = self._stream("--latency-msec=10")
        wait_until(lambda: self._streams() == 1, message="the silent stream")

    def close(self):
        self._holder.terminate()
        self._holder.wait()
        self._pactl("unload-module", self._module)


# One class: pyatspi stays bound to the first accessibility bus of the process.
class DeviceFaultTest(ZumbetaTestCase):
    # What each sound fault's program printed, for the check of its log that fails today.
    sound_outputs = {}

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # A short sound file of silence: the device is tried without adding to what is heard.
        folder = os.path.join(cls.desktop.env["XDG_DATA_HOME"], "zumbeta")
        os.makedirs(folder, exist_ok=True)
        with wave.open(os.path.join(folder, "sonido.wav"), "wb") as sound:
            sound.setnchannels(1)
            sound.setsampwidth(2)
            sound.setframerate(RATE)
            sound.writeframes(bytes(2 * RATE // 4))

    def write_alsa_config(self, name, text):
        path = os.path.join(self.desktop.scratch, name)
        with open(path, "w", encoding="ascii") as config:
            config.write(text)
        return path

    # -- the sound device ---------------------------------------------------------------------

    def start_looping_alarm(self, env, launcher=()):
        """Zumbeta armed for 7:5, looping with the speaker and the WAV file, minimised."""
        program = self.desktop.start([*launcher, zumbeta_binary()], wall_clock=BEFORE_THE_ALARM,
                                     env=env, name="zumbeta")
        self.addCleanup(lambda: self.assertEqual([], sanitizer_reports(program)))
        self.addCleanup(program.stop)
        app = self.a11y.application(program.pid, timeout=40)
        window = self.a11y.window(app, "Zumbeta", timeout=40)
        self.set_alarm_time(app, window, "7", "5")
        self.desktop.click(*self.a11y.center(self.a11y.find(window, name="Configurar acción")))
        dialog = self.a11y.window(app, "Configuración de la acción")
        self.a11y.do_action(self.a11y.find(dialog, name="Archivo wav"), "Toggle")
        self.a11y.do_action(self.a11y.find(dialog, name="OK", role="push button"), "Press")
        wait_until(lambda: not self.a11y.is_showing(dialog), message="the action dialog to close")
        armed = self.a11y.find(window, name="Chequear para activar")
        self.a11y.do_action(armed, "Toggle")
        wait_until(lambda: self.a11y.is_checked(armed), message="the alarm to be armed")
        x_window = main_window(self.desktop, program.pid)
        hide_through_menu(self.desktop, program.pid, x_window.x + 10, x_window.y + 50)
        wait_until(lambda: "Iconic" in tray.x_property(self.desktop, x_window.id, "WM_HINTS"),
                   message="the request to minimise")
        return program, window, armed, x_window

    def assert_fires_and_loops(self, program, window, armed, x_window):
        self.desktop.set_wall_clock(program, JUST_BEFORE_THE_MINUTE)
        # The clock stops at the alarm minute: both labels read the alarm time.
        wait_until(lambda: len(self.a11y.find_all(window, name="7:5")) == 2,
                   timeout=20, message="the alarm minute")
        wait_until(lambda: urgent(self.desktop, x_window.id), timeout=5,
                   message="the minimised window to ask for attention")
        wait_until(lambda: WAV_FAILURE.search(program.output()), timeout=15,
                   message="the sound file's failure in the log")
        time.sleep(LOOP_PERIOD + 1)  # a later turn of the loop into the same fault says nothing
        self.assertTrue(program.running(), program.output())
        self.assertTrue(self.a11y.is_checked(armed), "the loop ended by itself")

    def answer_and_quit(self, program, window, armed):
        self.a11y.do_action(armed, "Toggle")
        wait_until(lambda: not self.a11y.is_checked(armed), timeout=10, message="the answer")
        plus = self.a11y.center(self.a11y.find(window, name="[+]"))
        open_menu(self.desktop, program.pid, *plus, button=1)
        self.desktop.key("Up", "Return")  # "Salir", the last item
        self.assertEqual(0, program.wait(timeout=15), program.output())
        output = program.output()
        self.assertEqual(1, len(WAV_FAILURE.findall(output)), output)
        return output

    def test_sound_device_absent(self):
        # No sound server, and ALSA's only device is a card that does not exist.
        config = self.write_alsa_config(
            "no-device.conf", 'pcm.!default {\n    type hw\n    card "zumbeta_no_card"\n}\n'
            'ctl.!default {\n    type hw\n    card "zumbeta_no_card"\n}\n')
        env = {"ALSA_CONFIG_PATH": config}
        # Without PULSE_SERVER the sound library looks in the runtime folder and the system's
        # (no autospawn: the client configuration forbids it); no server may answer there.
        reach = subprocess.run([*unset("PULSE_SERVER"), "pactl", "info"],
                               env={**self.desktop.program_environment(), **env},
                               capture_output=True, text=True, timeout=10)
        self.assertNotEqual(0, reach.returncode, reach.stdout)
        running = self.start_looping_alarm(env, unset("PULSE_SERVER"))
        self.assert_fires_and_loops(*running)
        program, window, armed, _ = running
        self.sound_outputs["absent"] = self.answer_and_quit(program, window, armed)

    def test_sound_device_busy_then_freed(self):
        holder = SinkHolder(self.sound)
        self.addCleanup(holder.close)
        # The held sink is the server's default too, where a client of the server plays.
        self.sound.set_default_sink(SinkHolder.SINK)
        self.addCleanup(self.sound.set_default_sink, self.sound.SINK)
        socket = self.sound.env["PULSE_SERVER"]
        config = self.write_alsa_config(
            "held-device.conf", f'pcm.!default {{\n    type pulse\n    server "{socket}"\n'
            f'    device "{SinkHolder.SINK}"\n}}\n')
        running = self.start_looping_alarm({"ALSA_CONFIG_PATH": config})
        self.assert_fires_and_loops(*running)
        program, window, armed, _ = running

        holder.free()
        self.sound.start_recording(SinkHolder.SINK)
        time.sleep(2 * LOOP_PERIOD + 1)
        bursts = self.sound.stop_recording().bursts()
        self.assertTrue(any(sounds_like(burst, MELODIES["Chime"]) for burst in bursts),
                        f"no alarm heard once the device was freed: {bursts}")
        self.assertTrue(program.running(), program.output())
        self.sound_outputs["busy"] = self.answer_and_quit(program, window, armed)

    def sound_fault_outputs(self):
        """What the program printed in each sound fault, running the cases not run yet."""
        for case, run in (("absent", self.test_sound_device_absent),
                          ("busy", self.test_sound_device_busy_then_freed)):
            if case not in self.sound_outputs:
                run()
        return self.sound_outputs

    def test_tone_failure_logged_once(self):
        tone_lines = {case: [line for line in SOUND_LINE.findall(output)
                             if not WAV_FAILURE.match(line) and not NOT_CHECKED.match(line)]
                      for case, output in self.sound_fault_outputs().items()}
        self.assertEqual({"absent": 1, "busy": 1},
                         {case: len(lines) for case, lines in tone_lines.items()}, tone_lines)

    def test_sound_library_messages_not_repeated(self):
        repeats = {}
        for case, output in self.sound_fault_outputs().items():
            lines = ALSA_LIBRARY_LINE.findall(output)
            repeats[case] = len(lines) - len(set(lines))
        self.assertEqual({"absent": 0, "busy": 0}, repeats)

    # -- the runtime folder -------------------------------------------------------------------

    def runtime_folder_cases(self):
        """(case, launcher, XDG_RUNTIME_DIR or None, the reason the log gives)."""
        scratch = self.desktop.scratch
        read_only = os.path.join(scratch, "runtime-read-only")
        os.mkdir(read_only, 0o500)
        # Root writes anywhere unless it gives up overriding the folders' modes.
        as_owner = ["setpriv", "--bounding-set=-dac_override,-dac_read_search"] \
            if os.geteuid() == 0 else []
        cases = [
            ("unset", unset("XDG_RUNTIME_DIR"), None, "is not set"),
            # Qt makes a missing runtime folder (private) when it first looks for it; where it
            # has not by the guard's turn, the guard moves out.
            ("missing", [], os.path.join(scratch, "no-runtime"), "No such file or directory"),
            ("not writable", as_owner, read_only, "is not writable"),
        ]
        if os.geteuid() == 0:
            strangers = os.path.join(scratch, "runtime-of-nobody")
            os.mkdir(strangers, 0o700)
            os.chown(strangers, 65534, 65534)
            cases.append(("another user's", [], strangers, "is not private to this user"))
        return cases

    def visible_windows(self, program):
        return self.desktop.search_windows("--onlyvisible", "--pid", str(program.pid))

    def test_runtime_folder_unusable(self):
        fallback = os.path.join(self.desktop.env["XDG_CACHE_HOME"], "zumbeta")
        for case, launcher, runtime, reason in self.runtime_folder_cases():
            with self.subTest(case):
                env = {} if runtime is None else {"XDG_RUNTIME_DIR": runtime}

                def start():
                    program = self.desktop.start([*launcher, zumbeta_binary()], env=env,
                                                 name="zumbeta")
                    self.addCleanup(program.stop)
                    return program

                first = start()
                wait_until(lambda: self.visible_windows(first) or not first.running(),
                           timeout=40, message="the first copy's window")
                self.assertTrue(first.running(), f"no copy runs:\n{first.output()}")
                second = start()
                self.assertEqual(0, second.wait(timeout=30), second.output())
                self.assertTrue(first.running(), first.output())
                explained = re.compile(
                    rf"^zumbeta\.instance: XDG_RUNTIME_DIR .*{re.escape(reason)}.*: the lock that"
                    rf" keeps one copy running is kept in {re.escape(fallback)} instead$",
                    re.MULTILINE)
                made_by_qt = case == "missing" and os.path.isdir(runtime)
                if made_by_qt:
                    self.assertEqual(0o700, os.stat(runtime).st_mode & 0o777)
                    self.assertTrue(os.path.exists(os.path.join(runtime, "zumbeta.lock")))
                first.stop()
                for program in (first, second):
                    told = explained.findall(program.output())
                    self.assertEqual(0 if made_by_qt else 1, len(told), program.output())
                    self.assertEqual([], sanitizer_reports(program))

                copies = [start() for _ in range(AT_ONCE)]
                wait_until(lambda: sum(copy.running() for copy in copies) <= 1, timeout=90,
                           interval=0.2, message="all copies but one to give way")
                running = [copy for copy in copies if copy.running()]
                self.assertEqual(1, len(running), "no copy runs")
                wait_until(lambda: self.visible_windows(running[0]), timeout=40,
                           message="the remaining copy's window")
                running[0].stop()
                for copy in copies:
                    if copy is not running[0]:
                        self.assertEqual(0, copy.wait(), copy.output())
                    self.assertEqual([], sanitizer_reports(copy))


if __name__ == "__main__":
    unittest.main(verbosity=2)
