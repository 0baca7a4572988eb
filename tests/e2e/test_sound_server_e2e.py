"""The real program as a client of the desktop's sound server, on PulseAudio and on PipeWire: the
stream it shows in the mixer, one stream for a whole ringing and none while nothing plays, an
alarm heard through a muted or quiet output (made audible for the ringing and put back after the
answer) or a stream the server remembers muted, the default sink changed and the server killed
mid-loop, and ALSA where no server answers.

Each case runs on both servers, one class each; pyatspi stays bound to the first accessibility
bus of a process, so a run names its class: `test_sound_server_e2e.py PipeWireTest`.
"""

import contextlib
import functools
import glob
import os
import re
import subprocess
import time
import unittest
import wave

from harness import tray
from harness.audio import MELODIES, RATE, PipeWireServer, SoundServer, sounds_like
from harness.desktop import wait_until
from harness.windows import hide_through_menu
from harness.zumbeta import ZumbetaTestCase

BEFORE_THE_ALARM = "2026-12-15 07:00:00"
JUST_BEFORE_THE_MINUTE = "2026-12-15 07:04:57"
# The loop sounds again every 5 s; a melody starts within a clock tick (4 s) of the minute.
LOOP_PERIOD = 5
FIRING_TIMEOUT = 20
ALARM_NAME = "Alarma a las 7:05"
IDENTITY = {"application.name": "Zumbeta", "application.icon_name": "zumbeta",
            "application.id": "org.example.Zumbeta"}
LOOP = "Loop hasta recibir respuesta"
MESSAGE = "Mostrar un mensaje"
# What the program says of the output's level, once per alarm.
FOUND_LINE = re.compile(r"^zumbeta\.sound: the output was .*$", re.MULTILINE)
ARMED_LINE = re.compile(r"^zumbeta\.sound: the output is .*$", re.MULTILINE)
NOT_CHECKED_LINE = re.compile(
    r"^zumbeta\.sound: no sound server answers: .*not checked.* 7:05$", re.MULTILINE)
ANY_OUTPUT_LINE = re.compile(r"^zumbeta\.sound: .*\b(?:output|sound server)\b.*$", re.MULTILINE)


def chimes(recording):
    return [burst for burst in recording.bursts() if sounds_like(burst, MELODIES["Chime"])]


def heard(recording):
    """What was heard, as (start ms, Hz) pairs, for failure messages."""
    return [(round(s.start_ms), round(s.frequency_hz)) for s in recording.segments()]


def quiet_output_pattern(muted, volume):
    """How the journal names an output found muted and/or below 40 %: "muted at 10 %". Of
    channels set apart, which level it names is the program's choice."""
    level = str(volume[0]) if len(set(volume)) == 1 else r"\d+"
    return " ".join((["muted"] if muted else []) + ([f"at {level} %"] if max(volume) < 40 else []))


class SoundServerCases:
    """The cases, run by one class per server (below)."""

    tray = True

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # Two seconds of silence, for a stand-in stream the server sees as the program's.
        cls.silence = os.path.join(cls.desktop.scratch, "silence.wav")
        with wave.open(cls.silence, "wb") as sound:
            sound.setnchannels(1)
            sound.setsampwidth(2)
            sound.setframerate(RATE)
            sound.writeframes(bytes(2 * 2 * RATE))

    def setUp(self):
        super().setUp()
        # Every case starts from an output at full volume, unmuted, and a server that remembers
        # the alarm's stream so too.
        self.sound.set_sink_mute(False)
        self.sound.set_sink_volume(100)
        self.remember_stream(self.alarm_identity(), False, 100)

    # -- helpers ------------------------------------------------------------------------------

    def alarm_identity(self):
        """The properties the alarm's stream shows."""
        return {**IDENTITY, "media.role": self.expected_role(), "media.name": ALARM_NAME}

    def expected_role(self):
        # WirePlumber 0.5 (PipeWire 1.0 and later) has a role for alarms; before, the desktop's
        # nearest one is PulseAudio's "event".
        return "Alarm" if (self.sound.pipewire_version() or (0,)) >= (1, 0) else "event"

    def streams_of(self, program):
        return [stream for stream in self.sound.sink_inputs()
                if stream.properties.get("application.process.id") == str(program.pid)]

    def the_stream_of(self, program, timeout=FIRING_TIMEOUT, interval=0.1):
        """The program's stream, once there is one."""
        return wait_until(lambda: next(iter(self.streams_of(program)), None), timeout=timeout,
                          interval=interval, message="the program's stream")

    def assert_no_stream_for(self, seconds, program=None):
        """Nothing plays into the server (or nothing of `program`'s) for that long."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            streams = self.streams_of(program) if program else self.sound.sink_inputs()
            self.assertEqual([], streams)
            time.sleep(0.2)

    @contextlib.contextmanager
    def recording(self, sink=None):
        """Records the monitor of `sink` (the server's own by default) for the block."""
        self.sound.start_recording(sink)
        try:
            yield
        finally:
            self.sound.stop_recording()

    def wait_heard(self, count, timeout=2 * LOOP_PERIOD + FIRING_TIMEOUT):
        """Waits until the running recording holds `count` Chimes."""
        deadline = time.monotonic() + timeout
        while len(chimes(recording := self.sound.recorded())) < count:
            if time.monotonic() > deadline:
                self.fail(f"{count} Chime(s) not heard; heard (ms, Hz): {heard(recording)}")
            time.sleep(0.25)

    def output_state(self, sink=None):
        return self.sound.sink_muted(sink), self.sound.sink_volume(sink)

    def menu_point(self, window):
        return self.a11y.center(self.a11y.find(window, name="Son las:", role="label"))

    def start_armed(self, toggles=(), hidden=False, env=None):
        """Zumbeta armed for 7:5 (looping with the speaker unless `toggles` change it), hidden
        in the tray when asked; returns the program, its application, window and armed box."""
        program, app, window = self.start(wall_clock=BEFORE_THE_ALARM, env=env)
        armed = self.set_alarm_time(app, window, 7, 5, action_toggles=toggles, arm=True)
        wait_until(lambda: self.a11y.is_checked(armed), message="the alarm to be armed")
        if hidden:
            hide_through_menu(self.desktop, program.pid, *self.menu_point(window))
            tray.wait_for_icon(self.desktop, "zumbeta")
        return program, app, window, armed

    def fire(self, program, window):
        self.desktop.set_wall_clock(program, JUST_BEFORE_THE_MINUTE)
        # Both labels read the alarm time at its minute.
        wait_until(lambda: len(self.a11y.find_all(window, name="7:5")) == 2,
                   timeout=FIRING_TIMEOUT, message="the alarm minute")

    def answer(self, armed, by_tray=False):
        if by_tray:
            self.desktop.click(*tray.icon(self.desktop, "zumbeta").center())
        else:
            self.a11y.do_action(armed, "Toggle")
        wait_until(lambda: not self.a11y.is_checked(armed), timeout=10, message="the answer")

    def play_from_the_dialog(self, app, window, melody):
        """Picks the melody in the action dialog's list, as a person does, and right-clicks
        the list to hear it; returns the open dialog."""
        dialog = self.open_action_dialog(app, window)
        sounds = self.a11y.find(dialog, role="combo box")
        if sounds.name != melody:
            self.desktop.click(*self.a11y.center(sounds))
            entry = self.a11y.find(sounds, name=melody, role="list item", showing=True,
                                   timeout=15)
            self.desktop.click(*self.a11y.center(entry))
            wait_until(lambda: sounds.name == melody, timeout=15,
                       message=f"{melody!r} to be picked")
        self.desktop.click(*self.a11y.center(sounds), button=3)
        return dialog

    def ring_and_answer(self, program, window, armed, while_ringing=None):
        """Fires the looping alarm, runs `while_ringing` once the program's stream is there,
        hears two of its Chimes and answers it; the program is stopped in any case."""
        try:
            with self.recording():
                self.fire(program, window)
                if while_ringing:
                    while_ringing()
                self.wait_heard(2)
            self.answer(armed)
        finally:
            program.stop()

    def close_dialog(self, dialog):
        self.a11y.do_action(self.a11y.find(dialog, name="OK", role="push button"), "Press")
        wait_until(lambda: not self.a11y.is_showing(dialog), message="the dialog to close")

    # -- the stream ---------------------------------------------------------------------------

    def test_stream_says_which_program_plays_what(self):
        program, app, window, armed = self.start_armed()
        self.fire(program, window)
        stream = self.the_stream_of(program)
        expected = self.alarm_identity()
        self.assertEqual(expected, {key: stream.properties.get(key) for key in expected})
        self.assertEqual((False, {100}), (stream.muted, set(stream.volume)))
        if isinstance(self.sound, PipeWireServer):
            # PipeWire holds PulseAudio's "event" as its own "Notification".
            native = {"event": "Notification"}.get(self.expected_role(), self.expected_role())
            nodes = [node for node in self.sound.stream_nodes()
                     if node.get("application.process.id") in (program.pid, str(program.pid))]
            self.assertEqual([native], [node.get("media.role") for node in nodes])
        self.answer(armed)

        # A melody played from the action dialog is named after itself, also one played while
        # the stream of the sound before may still linger.
        for melody in ("Chime", "Sirena"):
            with self.subTest(melody=melody):
                dialog = self.play_from_the_dialog(app, window, melody)
                names = set()

                def named():
                    streams = self.streams_of(program)
                    names.update(s.properties.get("media.name") for s in streams)
                    return next((s for s in streams
                                 if s.properties.get("media.name") == melody), None)

                try:
                    stream = wait_until(named, timeout=15, interval=0.05)
                except AssertionError:
                    stream = None
                self.assertIsNotNone(stream, f"the program's streams were named {names}")
                expected = {**IDENTITY, "media.role": self.expected_role()}
                self.assertEqual(expected,
                                 {key: stream.properties.get(key) for key in expected})
                self.close_dialog(dialog)

    def test_one_stream_rings_the_whole_loop_and_keeps_its_volume(self):
        program, app, window, armed = self.start_armed()
        seen = []

        def two_more_rings():
            seen.append(self.streams_of(program))
            return len(chimes(self.sound.recorded())) >= 3

        with self.recording():
            self.fire(program, window)
            first = self.the_stream_of(program)
            # A person turns the alarm down in the mixer while it rings.
            self.sound.set_sink_input_volume(first.index, 50)
            wait_until(two_more_rings, timeout=3 * LOOP_PERIOD + FIRING_TIMEOUT, interval=0.25,
                       message="two more repetitions")
        # The same entry all along, between the repetitions too, at the volume it was given.
        self.assertEqual({(first.index,)}, {tuple(s.index for s in streams) for streams in seen})
        self.assertEqual({50}, set(seen[-1][0].volume))
        self.answer(armed)
        wait_until(lambda: not self.streams_of(program), timeout=5,
                   message="the stream to go after the answer")
        self.assert_no_stream_for(2, program)

    def test_no_stream_while_nothing_plays(self):
        program, app, window = self.start(wall_clock=BEFORE_THE_ALARM)
        self.assert_no_stream_for(2 * 4 + 1)  # two clock ticks of an idle program

        # A single shot's melody, then nothing.
        armed = self.set_alarm_time(app, window, 7, 5, action_toggles=[LOOP], arm=True)
        with self.recording():
            self.desktop.set_wall_clock(program, JUST_BEFORE_THE_MINUTE)
            wait_until(lambda: not self.a11y.is_checked(armed), timeout=FIRING_TIMEOUT,
                       message="the single shot to fire")
            self.wait_heard(1)
            # The stream goes within about a second of the last sound.
            wait_until(lambda: not self.streams_of(program), timeout=4,
                       message="the stream to go after the melody")
        self.assert_no_stream_for(2)

        # A melody from the dialog, then nothing.
        with self.recording():
            dialog = self.play_from_the_dialog(app, window, "Chime")
            self.wait_heard(1)
            wait_until(lambda: not self.streams_of(program), timeout=4,
                       message="the stream to go after the dialog's melody")
        self.assert_no_stream_for(2)
        self.close_dialog(dialog)

    # -- the output's level -------------------------------------------------------------------

    def quiet_output_cases(self):
        """(case, found muted, found volume, how it is answered, what the person sets meanwhile).
        An answer of None is a single shot, which ends by itself."""
        both = self.sound.channels
        cases = [
            ("muted", True, [100] * both, "box", None),
            ("at 0 %", False, [0] * both, "tray", None),
            ("muted at 10 %", True, [10] * both, "box", None),
            ("muted, single shot", True, [100] * both, None, None),
            ("at 0 %, raised by the person", False, [0] * both, "box", 70),
            ("loud enough", False, [60] * both, "box", None),
        ]
        if both == 2:
            cases.append(("channels apart", False, [10, 30], "box", None))
        return cases

    def test_quiet_output_is_made_audible_for_the_ringing_and_put_back(self):
        for case, muted, volume, answer, person_sets in self.quiet_output_cases():
            with self.subTest(case):
                self.sound.set_sink_mute(muted)
                self.sound.set_sink_volume(volume)
                program, app, window, armed = self.start_armed(
                    [] if answer else [LOOP], hidden=answer == "tray")
                try:
                    output = self.ring_through_a_quiet_output(program, window, armed, muted,
                                                              volume, answer, person_sets)
                finally:
                    program.stop()
                self.assert_told_of_the_output(output, muted, volume)

    def ring_through_a_quiet_output(self, program, window, armed, muted, volume, answer,
                                    person_sets):
        """Fires the alarm, checks the output while it rings and after the answer (or the
        single shot's end); returns what the program printed."""
        if muted or max(volume) < 40:
            wait_until(lambda: ARMED_LINE.search(program.output()), timeout=10,
                       message="the journal's word on the quiet output")
        with self.recording():
            self.fire(program, window)
            # Unmuted and at least 40 % on the loudest channel while it loops; an output loud
            # enough stays as it is. Channels set apart keep a balance of the program's choice.
            # A single shot's few hundred milliseconds show in the recording alone: the monitor
            # of a muted output is silent.
            if answer:
                wait_until(lambda: not self.sound.sink_muted()
                           and max(self.sound.sink_volume()) == max(max(volume), 40)
                           and (len(set(volume)) > 1 or len(set(self.sound.sink_volume())) == 1),
                           timeout=FIRING_TIMEOUT, message="the output made audible")
            self.wait_heard(2 if answer else 1)
        if person_sets is not None:
            self.sound.set_sink_volume(person_sets)
        if answer:
            self.answer(armed, by_tray=answer == "tray")
        # What was found is back, unless the person set the output meanwhile.
        after = (muted, [person_sets] * len(volume) if person_sets else volume)
        wait_until(lambda: self.output_state() == after, timeout=10,
                   message=f"the output back at {after}")
        return program.output()

    def assert_told_of_the_output(self, output, muted, volume):
        """One line when armed, one when it rings, for a quiet output; none for a loud one."""
        found, armed = FOUND_LINE.findall(output), ARMED_LINE.findall(output)
        if not muted and max(volume) >= 40:
            self.assertEqual(([], []), (found, armed), output[-3000:])
            return
        self.assertEqual((1, 1), (len(found), len(armed)), output[-3000:])
        level = quiet_output_pattern(muted, volume)
        self.assertRegex(found[0], rf"the output was {level}: .*for the alarm of 7:05$")
        self.assertRegex(armed[0], rf"the output is {level}: the alarm of 7:05 will .*while it rings")
        if muted:
            self.assertIn("unmuted", found[0])
            self.assertIn("unmute", armed[0])
        if max(volume) < 40:
            self.assertIn("raised to 40 %", found[0])
            self.assertIn("raise it to 40 %", armed[0])

    def stand_in(self, properties):
        """A stand-in stream with these properties (of silence) and its entry in the mixer."""
        player = self.sound.play(self.silence, properties)
        self.addCleanup(player.kill)
        stream = wait_until(lambda: self.stream_of_process(player.pid),
                            message="the stand-in stream")
        return player, stream

    def stream_of_process(self, pid):
        return next((stream for stream in self.sound.sink_inputs()
                     if stream.properties.get("application.process.id") == str(pid)), None)

    def end_stand_in(self, player):
        player.kill()
        player.wait()
        wait_until(lambda: not self.stream_of_process(player.pid),
                   message="the stand-in stream to go")

    def remember_stream(self, properties, muted, volume):
        """Has the server remember a stream of these properties muted (or not) at `volume`."""
        player, stream = self.stand_in(properties)
        self.sound.set_sink_input_mute(stream.index, muted)
        self.sound.set_sink_input_volume(stream.index, volume)
        self.end_stand_in(player)

    def assert_remembered_muted(self, properties):
        """A new stream of these properties comes up muted at 30 %: the server remembers."""
        player, stream = self.stand_in(properties)
        self.end_stand_in(player)
        self.assertEqual((True, {30}), (stream.muted, set(stream.volume)),
                         f"the server does not remember a stream of {properties} muted")

    def mute_the_ringing_stream(self):
        """A person mutes and lowers the alarm's stream in the mixer while it rings; returns
        what the server knows the stream by."""
        program, app, window, armed = self.start_armed()
        try:
            self.fire(program, window)
            stream = self.the_stream_of(program)
            self.sound.set_sink_input_mute(stream.index, True)
            self.sound.set_sink_input_volume(stream.index, 30)
            wait_until(lambda: [(s.muted, set(s.volume)) for s in self.streams_of(program)]
                       == [(True, {30})], message="the stream muted in the mixer")
            self.answer(armed)
        finally:
            program.stop()
        return {key: stream.properties[key] for key in (*IDENTITY, "media.role", "media.name")
                if key in stream.properties}

    def test_alarm_heard_though_its_stream_was_remembered_muted(self):
        alarm = self.alarm_identity()
        for case in ("in an earlier ringing", "before the program ran"):
            with self.subTest(muted=case):
                if case == "in an earlier ringing":
                    self.assert_remembered_muted(self.mute_the_ringing_stream())
                else:
                    self.remember_stream(alarm, True, 30)
                    self.assert_remembered_muted(alarm)
                program, app, window, armed = self.start_armed()
                self.ring_and_answer(program, window, armed, lambda: wait_until(
                    lambda: [(s.muted, set(s.volume)) for s in self.streams_of(program)]
                    == [(False, {100})], timeout=FIRING_TIMEOUT,
                    message="the alarm's stream unmuted at 100 %"))

    def test_silent_alarms_leave_the_output_alone(self):
        self.sound.set_sink_mute(True)
        self.sound.set_sink_volume(10)
        found = self.output_state()
        for case in ("shutdown timer", "reminder without sound"):
            with self.subTest(case):
                if case == "shutdown timer":
                    # Armed for 10:1; the first clock tick after 10:01:00 asks for the power-off.
                    program, app, window = self.start(["1"], wall_clock="2026-12-15 10:00:55")
                else:
                    program, app, window = self.start(wall_clock=BEFORE_THE_ALARM)
                try:
                    self.fire_in_silence(case, program, app, window, found)
                    self.assertEqual([], ANY_OUTPUT_LINE.findall(program.output()))
                finally:
                    program.stop()

    def fire_in_silence(self, case, program, app, window, found):
        """Brings the alarm to its firing, checking on the way that the output stays as it
        was found and the program opens no stream."""
        if case == "shutdown timer":
            def fired():
                return any(call[0] == "PowerOff" for call in self.logind.calls())
        else:
            self.set_alarm_time(app, window, 7, 5)
            self.set_reminder(app, window, "Llamar a Ana")
            self.a11y.do_action(self.a11y.find(window, name="Chequear para activar"), "Toggle")
            self.desktop.set_wall_clock(program, JUST_BEFORE_THE_MINUTE)

            def fired():
                return any(child is not None and child.getRoleName() == "alert"
                           for child in self.a11y.windows(app))
        changes = []

        def fired_in_silence():
            if (self.output_state(), self.streams_of(program)) != (found, []):
                changes.append((self.output_state(), self.streams_of(program)))
            return fired()

        wait_until(fired_in_silence, timeout=30, message="the firing")
        self.assert_no_stream_for(LOOP_PERIOD + 1, program)
        self.assertEqual([], changes)
        self.assertEqual(found, self.output_state())

    def set_reminder(self, app, window, message):
        """Unticks the speaker and makes the action a reminder with that message."""
        dialog = self.open_action_dialog(app, window)
        self.a11y.do_action(self.a11y.find(dialog, name="Speaker"), "Toggle")
        self.desktop.click(*self.a11y.center(self.a11y.find(dialog, name=MESSAGE)))
        prompt = self.a11y.window(app, MESSAGE, timeout=15)
        entry = self.a11y.find(prompt, role="text")
        wait_until(lambda: entry.getState().contains(self.a11y.pyatspi.STATE_FOCUSED),
                   timeout=15, message="the prompt's entry to take the focus")
        self.desktop.type_text(message)
        wait_until(lambda: entry.queryText().getText(0, -1) == message, timeout=15,
                   message="the typed message")
        self.a11y.do_action(self.a11y.find(prompt, name="OK", role="push button"), "Press")
        wait_until(lambda: not self.a11y.is_showing(prompt), message="the prompt to close")
        self.close_dialog(dialog)

    # -- faults -------------------------------------------------------------------------------

    def test_default_sink_changed_mid_loop(self):
        second = self.sound.add_sink("zumbeta_second")
        self.addCleanup(self.sound.remove_sink, second)
        self.addCleanup(self.sound.set_default_sink, self.sound.SINK)
        program, app, window, armed = self.start_armed()
        self.fire(program, window)
        self.the_stream_of(program)
        with self.recording(second):
            self.sound.set_default_sink(second)
            wait_until(lambda: [s.sink for s in self.streams_of(program)] == [second],
                       timeout=LOOP_PERIOD + FIRING_TIMEOUT,
                       message="the stream on the new default")
            self.wait_heard(1)
        self.answer(armed)

    def test_server_killed_mid_loop(self):
        for case in ("started again at once", "gone for a repetition"):
            with self.subTest(case):
                program, app, window, armed = self.start_armed()
                try:
                    self.fire(program, window)
                    self.the_stream_of(program)
                    self.sound.kill()
                    if case == "gone for a repetition":
                        time.sleep(LOOP_PERIOD + 1)  # a repetition meets no server
                    self.sound.restart()
                    with self.recording():
                        self.wait_heard(1)
                    self.assertTrue(program.running(), program.output()[-3000:])
                    self.answer(armed)
                    # The clock runs on.
                    self.desktop.set_wall_clock(program, "2026-12-15 07:07:00")
                    self.a11y.find(window, name="7:7", timeout=FIRING_TIMEOUT)
                finally:
                    program.stop()

    def alsa_cases(self):
        """(device the sound reaches, ALSA configuration or None for the server's own)."""
        server = self.sound.env["PULSE_SERVER"]
        no_card = 'pcm.!default {\n    type hw\n    card "zumbeta_no_card"\n}\n'
        cases = [("default", None),
                 ("pulse", no_card + f'pcm.pulse {{\n    type pulse\n    server "{server}"\n}}\n')]
        # ALSA's pipewire plugin, where pipewire-alsa is installed (never beside the tests'
        # PulseAudio on the machine itself).
        plugin = glob.glob("/usr/lib/*/alsa-lib/libasound_module_pcm_pipewire.so")
        if isinstance(self.sound, PipeWireServer) and plugin:
            cases.append(("pipewire", no_card + 'pcm.pipewire {\n    type pipewire\n}\n'))
        return cases

    def test_no_server_plays_through_alsa(self):
        nowhere = "unix:" + os.path.join(self.desktop.scratch, "no-sound-server")
        env = {"PULSE_SERVER": nowhere}
        reach = subprocess.run(["pactl", "info"], env={**self.desktop.program_environment(),
                                                       **env}, capture_output=True)
        self.assertNotEqual(0, reach.returncode, "a server answers where none should")
        for device, config in self.alsa_cases():
            with self.subTest(device=device):
                case_env = dict(env)
                if config:
                    path = os.path.join(self.desktop.scratch, f"alsa-{device}.conf")
                    with open(path, "w", encoding="ascii") as alsa:
                        alsa.write(config)
                    case_env["ALSA_CONFIG_PATH"] = path
                program, app, window, armed = self.start_armed(env=case_env)
                self.ring_and_answer(program, window, armed)
                output = program.output()
                self.assertEqual(1, len(NOT_CHECKED_LINE.findall(output)), output[-3000:])
                self.assertEqual([], FOUND_LINE.findall(output))


class PulseAudioTest(SoundServerCases, ZumbetaTestCase):
    sound_server = functools.partial(SoundServer, channels=2)


class PipeWireTest(SoundServerCases, ZumbetaTestCase):
    sound_server = functools.partial(PipeWireServer, channels=2)


if __name__ == "__main__":
    unittest.main(verbosity=2)
