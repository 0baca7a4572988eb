"""A private sound server for end-to-end tests, and the analysis of what it heard.

    from harness.audio import SoundServer, MELODIES, match_melody

    with SoundServer() as server:
        server.start_recording()
        subprocess.run([program, ...], env={**os.environ, **server.env})
        recording = server.stop_recording()
    notes = match_melody(recording.segments(), MELODIES["Sirena"])

SoundServer (context manager)
    Starts a PulseAudio server of its own in a scratch folder (its own runtime folder, home and
    socket, so it never touches a real session) with one null sink as the default sink, and
    keeps one silent stream playing into it: an idle null sink works in 2-second blocks and
    would swallow the start of a new stream.
    .env               environment variables a program needs to play into the sink: PULSE_SERVER,
                       PULSE_CLIENTCONFIG (no autospawn), ALSA_CONFIG_PATH (ALSA's "default" goes
                       to the sink through the pulse plugin), XDG_RUNTIME_DIR and
                       ZUMBETA_NO_PC_SPEAKER=1. Merge it over os.environ; XDG_RUNTIME_DIR may be
                       overridden by the caller, the server is reached through PULSE_SERVER.
    .pid               the server's process id (a test may SIGSTOP or kill it).
    .scratch           the scratch folder, removed on exit.
    .start_recording(sink=None) starts recording the monitor (s16le, mono, 48000 Hz) of the
                       server's sink, or of another sink a test loaded into the server.
    .stop_recording()  -> Recording.

Recording
    .samples           numpy int16 array; .rate (48000).
    .start_monotonic   CLOCK_MONOTONIC time (seconds) at which sample 0 was played by the sink,
                       estimated from when the recorded blocks arrived.
    .monotonic_ms(ms)  the CLOCK_MONOTONIC time (ms) of a point given in ms from the recording's
                       start.
    .segments(min_ms=20) -> [Segment(start_ms, duration_ms, frequency_hz)]: the stretches of
                       sound, split where the pitch changes; times from the recording's start.
    .is_silent()       whether nothing above the noise floor was heard.
    .bursts(gap_ms=200) -> [[Segment]]: the segments grouped where silence parts them.

MELODIES               preset name -> [(frequency, duration ms)], in preset order (the same
                       order as PRESET_NAMES); a rest has the frequency REST (1). Both are read
                       on first use from melodies.json, which the build writes from the beeper's
                       own table into $ZUMBETA_BUILD_DIR/tests/e2e.
match_melody(segments, melody) -> [NoteMatch]: one entry per sounded note of the melody (notes of
                       equal frequency next to each other merged, rests folded into the gap
                       before the next note), with the segment matched to it (or None) and its
                       errors.
melody_tones(melody)   -> [(frequency, duration, rest_before)], the sounds a melody should give.
sounds_like(burst, melody) whether a burst is the melody's tones in order (one middle note may
                       be missing).
"""

import collections
import json
import os
import shutil
import subprocess
import tempfile
import threading
import time

import numpy

from harness.processes import stop

RATE = 48000
REST = 1



def _melody_table():
    """The presets in order, written at build time from the beeper's own table."""
    path = os.path.join(os.environ["ZUMBETA_BUILD_DIR"], "tests", "e2e", "melodies.json")
    with open(path, encoding="utf-8") as table:
        presets = json.load(table)
    return collections.OrderedDict(
        (preset["name"], [tuple(note) for note in preset["notes"]]) for preset in presets)


_melodies = None


def __getattr__(name):
    # MELODIES and PRESET_NAMES are read from the build on first use, not at import.
    global _melodies
    if name in ("MELODIES", "PRESET_NAMES"):
        if _melodies is None:
            _melodies = _melody_table()
        return _melodies if name == "MELODIES" else list(_melodies)
    raise AttributeError(f"module {__name__!r} has no attribute {name!r}")


Segment = collections.namedtuple("Segment", "start_ms duration_ms frequency_hz")


class NoteMatch(collections.namedtuple(
        "NoteMatch", "index frequency duration rest_before segment gap_ms")):
    """A sounded note of a melody and the segment heard for it.

    gap_ms is the silence measured between the previous note's end and this one's start (None
    for the first note or a missing one); rest_before is the rest the melody puts there."""

    @property
    def frequency_error_hz(self):
        return None if self.segment is None else self.segment.frequency_hz - self.frequency

    @property
    def duration_error_ms(self):
        return None if self.segment is None else self.segment.duration_ms - self.duration

    @property
    def gap_error_ms(self):
        return None if self.gap_ms is None else self.gap_ms - self.rest_before


def melody_tones(melody):
    """The sounds a melody gives: equal neighbours joined, each rest folded into the next."""
    tones = []
    rest = 0
    for frequency, duration in melody:
        if frequency == REST:
            rest += duration
        elif tones and rest == 0 and tones[-1][0] == frequency:
            tones[-1] = (frequency, tones[-1][1] + duration, tones[-1][2])
        else:
            tones.append((frequency, duration, rest))
            rest = 0
    return tones


def match_melody(segments, melody):
    """Pairs the segments heard with the melody's tones, in order, by frequency.

    A segment whose frequency is within 6 % of the expected tone's is taken for it; segments that
    fit no tone (clicks, a stray burst) are skipped, and a tone nothing fits stays unmatched."""
    tones = melody_tones(melody)
    matches = []
    position = 0
    previous_end = None
    for index, (frequency, duration, rest) in enumerate(tones):
        found = None
        for candidate in range(position, len(segments)):
            if abs(segments[candidate].frequency_hz - frequency) <= 0.06 * frequency:
                found = candidate
                break
        if found is None:
            matches.append(NoteMatch(index, frequency, duration, rest, None, None))
            previous_end = None
            continue
        segment = segments[found]
        gap = None if previous_end is None else segment.start_ms - previous_end
        matches.append(NoteMatch(index, frequency, duration, rest, segment, gap))
        previous_end = segment.start_ms + segment.duration_ms
        position = found + 1
    return matches


def sounds_like(burst, melody, tolerance=0.03):
    """Whether a burst of segments is the melody: its tones in order from the first to the last,
    each within `tolerance`. A loaded machine may drop one middle note now and then, which is
    not what a test of the alarm looks at."""
    tones = [frequency for frequency, _, _ in melody_tones(melody)]

    def near(segment, tone):
        return abs(segment.frequency_hz - tone) <= tone * tolerance

    if not burst or not near(burst[0], tones[0]) or not near(burst[-1], tones[-1]):
        return False
    position, skipped = 0, 0
    for segment in burst:
        while position < len(tones) and not near(segment, tones[position]):
            position, skipped = position + 1, skipped + 1
        if position == len(tones):
            return False
        position += 1
    return position == len(tones) and skipped <= 1


class Recording:
    """Sound recorded from the sink's monitor, with the time at which it was played."""

    def __init__(self, samples, rate, start_monotonic):
        self.samples = samples
        self.rate = rate
        self.start_monotonic = start_monotonic

    def monotonic_ms(self, ms):
        return self.start_monotonic * 1000.0 + ms

    def _threshold(self):
        return 300

    def is_silent(self):
        return self.samples.size == 0 or int(numpy.abs(self.samples.astype(numpy.int32)).max()) \
            < self._threshold()

    def segments(self, min_ms=20):
        """The stretches of sound, split at silences and at changes of pitch."""
        result = []
        for begin, end in self._sounding_regions():
            for start, end_sample, frequency in self._pitch_runs(begin, end):
                duration = (end_sample - start) * 1000.0 / self.rate
                if duration >= min_ms:
                    result.append(Segment(start * 1000.0 / self.rate, duration, frequency))
        return result

    def bursts(self, gap_ms=200):
        """The segments grouped into bursts that a silence of more than `gap_ms` separates."""
        groups = []
        for segment in self.segments():
            if groups:
                last = groups[-1][-1]
                if segment.start_ms - (last.start_ms + last.duration_ms) <= gap_ms:
                    groups[-1].append(segment)
                    continue
            groups.append([segment])
        return groups

    def _sounding_regions(self):
        """Sample ranges above the noise floor; dips shorter than a zero crossing are bridged."""
        loud = numpy.abs(self.samples.astype(numpy.int32)) >= self._threshold()
        if not loud.any():
            return []
        indices = numpy.flatnonzero(loud)
        bridge = int(0.0015 * self.rate)
        breaks = numpy.flatnonzero(numpy.diff(indices) > bridge)
        starts = numpy.concatenate(([indices[0]], indices[breaks + 1]))
        ends = numpy.concatenate((indices[breaks], [indices[-1]])) + 1
        return list(zip(starts.tolist(), ends.tolist()))

    def _pitch_runs(self, begin, end):
        """Splits one sounding region where the period between rising zero crossings changes."""
        x = self.samples[begin:end].astype(numpy.float64)
        rising = numpy.flatnonzero((x[:-1] < 0) & (x[1:] >= 0))
        if rising.size < 3:
            return [(begin, end, 0.0)]
        # Crossing times in samples, interpolated between the two samples around each.
        crossings = rising + x[rising] / (x[rising] - x[rising + 1]) + begin
        periods = numpy.diff(crossings)
        runs = []  # [first period index, last period index + 1]
        first = 0
        for i in range(1, periods.size + 1):
            if i < periods.size:
                mean = periods[first:i].mean()
                if abs(periods[i] - mean) <= max(0.015 * mean, 1.05):
                    continue
            runs.append([first, i])
            first = i
        # A run of one or two periods is the step from one note to the next, not a note.
        runs = [r for r in runs if r[1] - r[0] >= 3] or [[0, periods.size]]
        result = []
        for n, (lo, hi) in enumerate(runs):
            period = (crossings[hi] - crossings[lo]) / (hi - lo)
            start = begin if n == 0 else result[-1][1]
            if n + 1 < len(runs):
                nxt = runs[n + 1]
                next_period = (crossings[nxt[1]] - crossings[nxt[0]]) / (nxt[1] - nxt[0])
                stop = _boundary(crossings[hi], crossings[nxt[0]], period, next_period)
            else:
                stop = end
            result.append((start, stop, self.rate / period))
        return [(int(round(s)), int(round(e)), f) for s, e, f in result]


def _boundary(last_crossing, next_crossing, period, next_period):
    """Where one tone gave way to the next between two crossings, assuming the phase ran on."""
    if abs(1.0 / period - 1.0 / next_period) < 1e-12:
        return (last_crossing + next_crossing) / 2
    # The phase advances (b - c0) / p1 + (c1 - b) / p2 cycles between the crossings.
    cycles = 1.0 if next_crossing - last_crossing < 1.5 * max(period, next_period) else \
        round((next_crossing - last_crossing) / ((period + next_period) / 2))
    b = (cycles - last_crossing / period + next_crossing / next_period) / \
        (1.0 / next_period - 1.0 / period)
    return min(max(b, last_crossing), next_crossing)


class SoundServer:
    """A PulseAudio server of the test's own with a null sink; see the module's description."""

    SINK = "zumbeta_test"

    def __init__(self, startup_timeout=15.0):
        self._timeout = startup_timeout
        self._server = None
        self._keep_alive = None
        self._recorder = None
        self.scratch = None
        self.env = {}

    @property
    def pid(self):
        return self._server.pid

    def __enter__(self):
        self.scratch = tempfile.mkdtemp(prefix="zumbeta-sound-")
        try:
            self._start()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def _path(self, *parts):
        return os.path.join(self.scratch, *parts)

    def _start(self):
        for folder in ("runtime", "home", "pulse"):
            os.makedirs(self._path(folder), mode=0o700)
        socket = self._path("pulse", "native")
        with open(self._path("server.pa"), "w") as script:
            script.write(
                f"load-module module-native-protocol-unix socket={socket} auth-anonymous=1\n"
                f"load-module module-null-sink sink_name={self.SINK} rate={RATE} channels=1 "
                "format=s16le\n"
                f"set-default-sink {self.SINK}\n"
                # Held until the silent stream below is playing: a null sink that starts with no
                # stream renders a 2-second block first and hears nothing new meanwhile.
                f"suspend-sink {self.SINK} 1\n")
        with open(self._path("client.conf"), "w") as client:
            client.write("autospawn = no\n")
        # ALSA's "default" device and nothing else, through the pulse plugin, to our server only.
        with open(self._path("asound.conf"), "w") as alsa:
            alsa.write(f'pcm.!default {{\n    type pulse\n    server "unix:{socket}"\n}}\n'
                       f'ctl.!default {{\n    type pulse\n    server "unix:{socket}"\n}}\n')
        self.env = {
            "PULSE_SERVER": f"unix:{socket}",
            "PULSE_CLIENTCONFIG": self._path("client.conf"),
            "PULSE_COOKIE": self._path("pulse", "cookie"),
            "ALSA_CONFIG_PATH": self._path("asound.conf"),
            "XDG_RUNTIME_DIR": self._path("runtime"),
            "ZUMBETA_NO_PC_SPEAKER": "1",
        }
        server_env = {**os.environ, **self.env, "HOME": self._path("home"),
                      "PULSE_RUNTIME_PATH": self._path("pulse"),
                      "PULSE_STATE_PATH": self._path("pulse")}
        server_env.pop("PULSE_SERVER")
        self._log = open(self._path("pulseaudio.log"), "wb")
        self._server = subprocess.Popen(
            ["pulseaudio", "-n", "--exit-idle-time=-1", "--daemonize=no", "--use-pid-file=no",
             "--realtime=no", "--high-priority=no", "--disable-shm=yes", "--log-target=stderr",
             "-F", self._path("server.pa")],
            env=server_env, stdin=subprocess.DEVNULL, stdout=self._log, stderr=self._log)
        deadline = time.monotonic() + self._timeout
        while not self._answers():
            if self._server.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError("the test sound server did not start:\n" + self._log_text())
            time.sleep(0.05)
        with open("/dev/zero", "rb") as zeros:
            self._keep_alive = subprocess.Popen(
                self._pa_command("pacat", "--playback", "--latency-msec=10"),
                env=self._client_env(), stdin=zeros, stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL)
        while not self._pactl_output("list", "short", "sink-inputs").strip():
            if self._keep_alive.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError("the silent stream did not start:\n" + self._log_text())
            time.sleep(0.02)
        self._pactl("suspend-sink", self.SINK, "0")

    def _client_env(self):
        return {**os.environ, **self.env}

    def _pa_command(self, tool, *options):
        return [tool, *options, "--raw", "--format=s16le", f"--rate={RATE}", "--channels=1"]

    def _pactl(self, *arguments):
        return subprocess.run(["pactl", *arguments], env=self._client_env(),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              timeout=10).returncode == 0

    def _pactl_output(self, *arguments):
        return subprocess.run(["pactl", *arguments], env=self._client_env(), text=True,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                              timeout=10).stdout

    def _answers(self):
        return self._pactl("info")

    def _log_text(self):
        self._log.flush()
        with open(self._path("pulseaudio.log"), errors="replace") as log:
            return log.read()[-4000:]

    def start_recording(self, sink=None):
        """Starts recording the monitor of `sink` (by default the server's own sink); the
        recording begins about now."""
        if self._recorder:
            raise RuntimeError("already recording")
        self._recorder = _Recorder(
            self._pa_command("parec", f"--device={sink or self.SINK}.monitor",
                             "--latency-msec=5"),
            self._client_env())

    def stop_recording(self):
        """Ends the recording and returns it."""
        recorder, self._recorder = self._recorder, None
        if recorder is None:
            raise RuntimeError("not recording")
        return recorder.stop()

    def __exit__(self, *exc):
        if self._recorder:
            self._recorder.stop()
            self._recorder = None
        for process in (self._keep_alive, self._server):
            stop(process)
        if self._server:
            self._log.close()
        if self.scratch:
            shutil.rmtree(self.scratch, ignore_errors=True)
        return False


class _Recorder:
    """Reads parec's output as it comes, noting when each block arrived."""

    def __init__(self, command, env):
        self._process = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL,
                                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self._data = bytearray()
        self._offset = None  # least (arrival - time of the block's last sample) seen
        self._thread = threading.Thread(target=self._read, daemon=True)
        self._thread.start()

    def _read(self):
        stream = self._process.stdout
        while True:
            block = os.read(stream.fileno(), 4096)
            now = time.monotonic()
            if not block:
                return
            self._data += block
            # A block cannot arrive before its last sample was played, and the earliest arrival
            # relative to its samples is the closest estimate of the playing clock.
            played = (len(self._data) // 2) / RATE
            offset = now - played
            if self._offset is None or offset < self._offset:
                self._offset = offset

    def stop(self):
        self._process.terminate()
        self._thread.join(timeout=5)
        self._process.wait(timeout=5)
        self._process.stdout.close()
        usable = len(self._data) // 2 * 2
        samples = numpy.frombuffer(bytes(self._data[:usable]), dtype=numpy.int16).copy()
        return Recording(samples, RATE, self._offset if self._offset is not None else 0.0)
