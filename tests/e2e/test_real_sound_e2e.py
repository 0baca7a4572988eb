"""The real sound paths, heard through a private sound server: Beep's square wave through ALSA's
"default" device, its behaviour when the server stalls or vanishes, and sndPlaySound's files."""

import math
import os
import signal
import struct
import subprocess
import tempfile
import time
import unittest
import wave

from harness.audio import MELODIES, PRESET_NAMES, SoundServer, match_melody

TOOL = os.path.join(os.environ.get("ZUMBETA_BUILD_DIR", "build"), "tests", "e2e", "tools",
                    "play_preset")


def run_tool(server, *arguments, timeout=30, while_running=None):
    """Runs play_preset; returns {word: monotonic ms} of its output lines, its exit status and
    its error output."""
    times = {}
    with subprocess.Popen([TOOL, *map(str, arguments)], env={**os.environ, **server.env},
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True) as process:
        try:
            for line in process.stdout:
                word, ms = line.split()
                times.setdefault(word, float(ms))
                if word == "play" and while_running:
                    while_running()
            errors = process.communicate(timeout=timeout)[1]
        finally:
            if process.poll() is None:
                process.kill()
    return times, process.returncode, errors


def melody_ms(name):
    return sum(duration for _, duration in MELODIES[name])


class RealSoundTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = SoundServer().__enter__()
        cls.scratch = tempfile.TemporaryDirectory(prefix="zumbeta-wav-")

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()
        cls.server.__exit__(None, None, None)

    def record(self, *arguments):
        self.server.start_recording()
        try:
            times, status, errors = run_tool(self.server, *arguments)
        finally:
            recording = self.server.stop_recording()
        self.assertEqual(status, 0, errors)
        return recording, times

    def test_sirena_notes_have_their_pitch_and_length(self):
        recording, _ = self.record(PRESET_NAMES.index("Sirena"))
        notes = match_melody(recording.segments(), MELODIES["Sirena"])
        self.assertEqual(len(notes), 8)
        for note in notes:
            with self.subTest(note=note.index, frequency=note.frequency):
                self.assertIsNotNone(note.segment, "note not heard")
                self.assertLessEqual(abs(note.frequency_error_hz), 0.02 * note.frequency)
                self.assertLessEqual(abs(note.duration_error_ms), 15)

    def test_rest_is_silence_of_its_length(self):
        recording, _ = self.record(PRESET_NAMES.index("DingDong"))
        notes = match_melody(recording.segments(), MELODIES["DingDong"])
        self.assertEqual([n.segment is not None for n in notes], [True, True])
        self.assertLessEqual(abs(notes[1].gap_error_ms), 15)

    def write_tone(self, name, frequency, ms, rate, channels):
        path = os.path.join(self.scratch.name, name)
        with wave.open(path, "wb") as out:
            out.setnchannels(channels)
            out.setsampwidth(2)
            out.setframerate(rate)
            frames = bytearray()
            for i in range(rate * ms // 1000):
                value = int(12000 * math.sin(2 * math.pi * frequency * i / rate))
                frames += struct.pack("<h", value) * channels
            out.writeframes(bytes(frames))
        return path

    def test_wav_file_is_heard(self):
        for rate, channels in ((48000, 1), (22050, 2)):
            with self.subTest(rate=rate, channels=channels):
                path = self.write_tone(f"tone-{rate}-{channels}.wav", 440, 400, rate, channels)
                recording, _ = self.record("--sound", path, 1200)
                tones = [s for s in recording.segments(min_ms=50)
                         if abs(s.frequency_hz - 440) <= 0.02 * 440]
                self.assertEqual(len(tones), 1, recording.segments())
                self.assertLessEqual(abs(tones[0].duration_ms - 400), 30)

    def test_missing_or_unreadable_file_plays_the_default_sound(self):
        garbage = os.path.join(self.scratch.name, "garbage.wav")
        with open(garbage, "wb") as out:
            out.write(b"not a sound file" * 64)
        for name in (os.path.join(self.scratch.name, "missing.wav"), garbage):
            with self.subTest(name=os.path.basename(name)):
                recording, _ = self.record("--sound", name, 2000)
                self.assertFalse(recording.is_silent())


class UnavailableServerTest(unittest.TestCase):
    """A stalled or vanished sound server turns the notes into silent waits of their length."""

    SLACK_MS = 1500

    def check_melody_time(self, disturb, preset_name="Sirena", delay=0.3):
        with SoundServer() as server:
            def act():
                time.sleep(delay)
                disturb(server)
            # Leaving the server resumes a stopped one before ending it.
            times, status, errors = run_tool(server, PRESET_NAMES.index(preset_name),
                                             timeout=melody_ms(preset_name) / 1000 + 20,
                                             while_running=act)
            self.assertEqual(status, 0, errors)
            took = times["done"] - times["play"]
            self.assertGreaterEqual(took, melody_ms(preset_name) - 5)
            self.assertLessEqual(took, melody_ms(preset_name) + self.SLACK_MS)

    def test_stalled_server(self):
        self.check_melody_time(lambda server: os.kill(server.pid, signal.SIGSTOP))

    def test_stalled_before_the_first_note(self):
        self.check_melody_time(lambda server: os.kill(server.pid, signal.SIGSTOP), delay=0)

    def test_vanished_server(self):
        self.check_melody_time(lambda server: os.kill(server.pid, signal.SIGKILL))


if __name__ == "__main__":
    unittest.main(verbosity=2)
