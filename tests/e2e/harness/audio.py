"""Private sound servers for end-to-end tests, and the analysis of what they heard.

    from harness.audio import SoundServer, PipeWireServer, MELODIES, match_melody

    with SoundServer() as server:            # or PipeWireServer(): the same API
        server.start_recording()
        subprocess.run([program, ...], env={**os.environ, **server.env})
        recording = server.stop_recording()
    notes = match_melody(recording.segments(), MELODIES["Sirena"])

SoundServer(channels=1) (context manager)
    Starts a PulseAudio server of its own in a scratch folder (its own runtime folder, home and
    socket, so it never touches a real session) with one null sink, SINK "zumbeta_test", as the
    default sink, and keeps one silent stream playing into each of its sinks: an idle null sink
    works in 2-second blocks and would swallow the start of a new stream. As a desktop's server
    does, it remembers streams' and sinks' volume and mute (module-stream-restore,
    module-device-restore).
    .env               environment variables a program needs to play into the sink: PULSE_SERVER,
                       PULSE_CLIENTCONFIG (no autospawn), ALSA_CONFIG_PATH (ALSA's "default" goes
                       to the sink through the pulse plugin), XDG_RUNTIME_DIR and
                       ZUMBETA_NO_PC_SPEAKER=1. Merge it over os.environ; XDG_RUNTIME_DIR may be
                       overridden by the caller, the server is reached through PULSE_SERVER.
    .pid               the server's process id (a test may SIGSTOP or kill it).
    .scratch           the scratch folder, removed on exit.
    .SINK, .channels   the server's sink and its number of channels (1, or 2: left and right).
    .start_recording(sink=None) starts recording the monitor (s16le, mono, 48000 Hz) of the
                       server's sink, or of another sink a test loaded into the server.
    .recorded()        -> Recording of what the running recording holds so far.
    .stop_recording()  -> Recording.
    .kill()            ends the server at once, as in a crash (stop any recording first).
    .restart()         kills it if it runs and starts it again behind the same socket, with the
                       same state folder (what it remembers stays; sinks add_sink() made go).

PipeWireServer(channels=1) (context manager)
    The same over PipeWire: pipewire, WirePlumber and PipeWire's PulseAudio server, each
    started by hand in a scratch folder (its own XDG_RUNTIME_DIR, HOME, XDG_CONFIG_HOME,
    XDG_STATE_HOME and session bus; no system bus, so neither RTKit nor logind nor BlueZ), with
    no realtime priority, and WirePlumber kept off the machine's cards, cameras and Bluetooth.
    The PulseAudio server is PipeWire's module run as `pipewire -c FILE`, as the pipewire-pulse
    program runs it, so only pipewire-bin and wireplumber need be installed. PipeWire makes the
    null sink, SINK "rec", from its configuration, with monitor.channel-volumes so that its
    monitor carries its volume and mute, as a muted output is silent in the room.
    .env               as above, plus PIPEWIRE_REMOTE (PipeWire's socket, for pw-dump or ALSA's
                       pipewire plugin); no PULSE_COOKIE.
    .pid               the PulseAudio server's process, the one the program is a client of;
                       kill() and restart() act on all three.
    .stream_nodes()    the playing streams as PipeWire holds them (pw-dump): [{property: value}].

What both offer a test, through pactl (volumes in percent, one per channel):
    .server_name()     "pulseaudio", "PulseAudio (on PipeWire 0.3.65)".
    .pipewire_version() (major, minor, micro), or None on PulseAudio.
    .sink_inputs()     the streams playing, [SinkInput(index, sink, muted, volume, properties)],
                       without the harness's own (its silent streams).
    .sink_volume(sink=None), .set_sink_volume(percent or [percent per channel], sink=None)
    .sink_muted(sink=None), .set_sink_mute(muted, sink=None)
    .set_sink_input_volume(index, percent), .set_sink_input_mute(index, muted)
    .sinks()           {index: name}.
    .default_sink(), .set_default_sink(name) (returns once the server reports it).
    .add_sink(name)    another null sink like SINK, unmuted at 100 %; .remove_sink(name).
    .play(path, properties=None, sink=None) paplay as a stand-in for a program's stream, with
                       those properties (application.name, media.name, media.role, …).
    .pactl(*arguments) pactl's output; raises if it failed.

Measured on Debian 12 (PulseAudio 16.1; PipeWire 0.3.65, WirePlumber 0.4.13):
    - Both answer about 0.1 s after start, and as soon again after restart().
    - Without the silent stream, PulseAudio's null sink played a new stream's start up to 2 s
      late; PipeWire's played it within 30 ms of paplay's start every time, idle, suspended or
      just made, so it gets none.
    - pactl shows a stream's properties as the client set them on both. PipeWire itself holds
      PulseAudio's media.role "event" as its own "Notification" (pw-dump), and
      application.icon_name as application.icon-name; a role PulseAudio has no name for
      ("Alarm") passes as it is.
    - Both remember a stream's volume and mute by media.role, else application.id, else
      application.name (PulseAudio "sink-input-by-media-role:event"; WirePlumber
      "Output/Audio:media.role:Notification" in $XDG_STATE_HOME/wireplumber/restore-stream),
      and a sink's by its name, also across restart(); add_sink() resets what a sink of its
      name had. WirePlumber also remembers the chosen default by name: a sink added again under
      that name is the default again, where PulseAudio's default after restart() is SINK.
    - Both move the streams of the default sink to a new default one.
    - Debian 12's pactl has --format=json, but prints a non-ASCII property value there as null:
      the helpers read its text form, untranslated.
    - As root, pipewire and wireplumber take SCHED_FIFO threads and nice -11 by themselves
      (RTKit is not needed); they run without them, with a warning, when started without
      CAP_SYS_NICE and with zero realtime and nice limits, as here. PIPEWIRE_RUNTIME_DIR was not
      needed as root; it is set all the same.
    PipeWire 1.x with WirePlumber 0.5 (Debian 13) gets the same set-up, WirePlumber's limits in
    its newer configuration form; what differs there is not measured yet.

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
import re
import shutil
import socket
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
        lines = [_phase_line(crossings, lo, hi) for lo, hi in runs]
        result = []
        for n, (lo, hi) in enumerate(runs):
            period = lines[n][1]
            start = begin if n == 0 else result[-1][1]
            if n + 1 < len(runs):
                stop = _boundary(lines[n], lines[n + 1], crossings[hi - 1],
                                 crossings[runs[n + 1][0] + 1])
            else:
                stop = end
            result.append((start, stop, self.rate / period))
        return [(int(round(s)), int(round(e)), f) for s, e, f in result]


def _phase_line(crossings, lo, hi):
    """One tone's crossings lo..hi as the line c = origin + k * period, k the crossing's number,
    fitted by least squares; the outermost two are left out, as either may be the step from or
    to the next tone."""
    numbers = numpy.arange(lo + 1, hi) if hi - lo >= 4 else numpy.arange(lo, hi + 1)
    period, origin = numpy.polyfit(numbers.astype(numpy.float64), crossings[numbers], 1)
    return origin, period


def _boundary(line, next_line, earliest, latest):
    """Where one tone gave way to the next. The phase runs on across the step, and a square wave
    rises once a cycle, so both tones' lines give the same crossing number at the boundary."""
    (origin, period), (next_origin, next_period) = line, next_line
    if abs(1.0 / period - 1.0 / next_period) < 1e-12:
        return (earliest + latest) / 2
    b = (origin / period - next_origin / next_period) / (1.0 / period - 1.0 / next_period)
    return min(max(b, earliest), latest)


SinkInput = collections.namedtuple("SinkInput", "index sink muted volume properties")
SinkInput.__doc__ = """A stream playing into a sink: its index, the sink's name, whether it is
muted, its volume (percent per channel) and its properties."""

# The client name of the harness's own streams, which sink_inputs() leaves out.
HARNESS_CLIENT = "zumbeta-test-harness"


def _percents(text):
    """The percentages of a volume as pactl prints it: "front-left: 65536 / 100% / 0.00 dB, …"."""
    return [int(percent) for percent in re.findall(r"/\s*(\d+)%", text)]


def _pactl_blocks(text):
    """The objects of `pactl list …` (text form): [(index, {field: value}, {property: value})].

    The text form is read rather than --format=json: Debian 12's pactl (PulseAudio 16.1) has
    json, but prints a non-ASCII property value there as null."""
    blocks = []
    section = None
    for line in text.splitlines():
        heading = re.match(r"^\S.*#(\d+)$", line)
        if heading:
            blocks.append((int(heading.group(1)), {}, {}))
            section = None
        elif blocks and line.startswith("\t\t"):
            prop = re.match(r'^\t\t(\S+) = "(.*)"$', line)
            if prop and section == "Properties":
                blocks[-1][2][prop.group(1)] = prop.group(2).replace('\\"', '"')
        elif blocks and line.startswith("\t"):
            field = re.match(r"^\t(\S[^:]*):\s*(.*)$", line)
            if field:
                section = field.group(1)
                blocks[-1][1][section] = field.group(2)
    return blocks


class _PulseProtocolServer:
    """What the PulseAudio and the PipeWire server share: the recording, the reads and settings
    of the pactl helpers, the restart. See the module's description."""

    SINK = None
    SCRATCH_PREFIX = None

    def __init__(self, channels=1, startup_timeout=15.0):
        self.channels = channels
        self._timeout = startup_timeout
        self._recorder = None
        self._silent = {}  # sink name -> the silent stream that keeps it running
        self._modules = {}  # name of a sink add_sink() loaded -> its module
        self.scratch = None
        self.env = {}

    def __enter__(self):
        self.scratch = tempfile.mkdtemp(prefix=self.SCRATCH_PREFIX)
        try:
            self._prepare()
            self._start()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        if self._recorder:
            self._recorder.stop()
            self._recorder = None
        self._stop(kill=False)
        if self.scratch:
            shutil.rmtree(self.scratch, ignore_errors=True)
        return False

    def _path(self, *parts):
        return os.path.join(self.scratch, *parts)

    def _channel_map(self):
        return "mono" if self.channels == 1 else "front-left,front-right"

    def _deadline(self):
        return time.monotonic() + self._timeout

    def _wait(self, predicate, deadline, what):
        while not predicate():
            if not self._running() or time.monotonic() > deadline:
                raise RuntimeError(f"{what}:\n{self._log_text()}")
            time.sleep(0.02)

    # -- starting and stopping ----------------------------------------------------------------

    def kill(self):
        """Ends the server at once, as in a crash; its sockets' paths and its state folder stay.
        A recording must have been stopped first; sinks add_sink() loaded are gone."""
        self._stop(kill=True)

    def restart(self):
        """Kills the server (if it runs) and starts it again behind the same sockets, with the
        same state folder; the same sink is the default again and the server answers."""
        self._stop(kill=True)
        self._start()

    def _stop(self, kill):
        if self._recorder:
            raise RuntimeError("stop the recording before the server")
        for process in list(self._silent.values()) + self._processes():
            if kill and process is not None and process.poll() is None:
                process.kill()
            stop(process)
        self._silent.clear()
        self._modules.clear()
        self._stopped()

    def _keep_running(self, sink):
        """Makes a new sink hear the start of the next stream; what that takes is the server's."""

    # -- what a test reads and sets -----------------------------------------------------------

    def _client_env(self):
        # pactl's words are read: untranslated.
        return {**os.environ, **self.env, "LC_ALL": "C.UTF-8"}

    def _pa_command(self, tool, *options):
        return [tool, *options, "--raw", "--format=s16le", f"--rate={RATE}", "--channels=1"]

    def _pactl_ok(self, *arguments):
        return subprocess.run(["pactl", *arguments], env=self._client_env(),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              timeout=10).returncode == 0

    def pactl(self, *arguments):
        """Runs pactl against the server; returns what it printed, raises if it failed."""
        result = subprocess.run(["pactl", *arguments], env=self._client_env(), text=True,
                                capture_output=True, timeout=10)
        if result.returncode != 0:
            raise RuntimeError(f"pactl {' '.join(arguments)}: {result.stderr.strip()}")
        return result.stdout

    def server_name(self):
        """The server's name as clients see it: "pulseaudio", "PulseAudio (on PipeWire 1.4.2)"."""
        return re.search(r"^Server Name: (.*)$", self.pactl("info"), re.MULTILINE).group(1)

    def pipewire_version(self):
        """(major, minor, micro) of the PipeWire behind the server, or None for PulseAudio."""
        found = re.search(r"on PipeWire (\d+)\.(\d+)\.(\d+)", self.server_name())
        return tuple(int(part) for part in found.groups()) if found else None

    def sinks(self):
        """{index: name} of the server's sinks."""
        return {int(line.split("\t")[0]): line.split("\t")[1]
                for line in self.pactl("list", "short", "sinks").splitlines() if line}

    def sink_inputs(self, own=False):
        """The streams playing, as [SinkInput], without the harness's own unless `own`."""
        names = self.sinks()
        streams = []
        for index, fields, properties in _pactl_blocks(self.pactl("list", "sink-inputs")):
            if properties.get("application.name") == HARNESS_CLIENT and not own:
                continue
            sink = fields.get("Sink", "")
            streams.append(SinkInput(index, names.get(int(sink)) if sink.isdigit() else None,
                                     fields.get("Mute") == "yes",
                                     _percents(fields.get("Volume", "")), properties))
        return streams

    def sink_volume(self, sink=None):
        """The sink's volume, percent per channel."""
        return _percents(self.pactl("get-sink-volume", sink or self.SINK))

    def set_sink_volume(self, percent, sink=None):
        """Sets the sink's volume: one percentage for every channel, or a list of one each."""
        values = percent if isinstance(percent, (list, tuple)) else [percent]
        self.pactl("set-sink-volume", sink or self.SINK, *(f"{value}%" for value in values))

    def sink_muted(self, sink=None):
        return self.pactl("get-sink-mute", sink or self.SINK).split()[-1] == "yes"

    def set_sink_mute(self, muted, sink=None):
        self.pactl("set-sink-mute", sink or self.SINK, "1" if muted else "0")

    def set_sink_input_volume(self, index, percent):
        values = percent if isinstance(percent, (list, tuple)) else [percent]
        self.pactl("set-sink-input-volume", str(index), *(f"{value}%" for value in values))

    def set_sink_input_mute(self, index, muted):
        self.pactl("set-sink-input-mute", str(index), "1" if muted else "0")

    def default_sink(self):
        return self.pactl("get-default-sink").strip()

    def set_default_sink(self, sink):
        """Makes `sink` the default and waits until the server reports it so."""
        self.pactl("set-default-sink", sink)
        self._wait(lambda: self.default_sink() == sink, self._deadline(),
                   f"{sink} did not become the default sink")

    def add_sink(self, name):
        """Loads another null sink like the server's own (its monitor carries its volume and
        mute), unmuted at 100 %; it goes with the server, or with remove_sink()."""
        self._modules[name] = self.pactl(
            "load-module", "module-null-sink", f"sink_name={name}", f"rate={RATE}",
            f"channels={self.channels}", f"channel_map={self._channel_map()}",
            "sink_properties=monitor.channel-volumes=true").strip()
        self._wait(lambda: name in self.sinks().values(), self._deadline(),
                   f"the sink {name} did not appear")
        # A server that remembers sinks by name gives a new one the last one's settings.
        self.set_sink_mute(False, name)
        self.set_sink_volume(100, name)
        self._keep_running(name)
        return name

    def remove_sink(self, name):
        silent = self._silent.pop(name, None)
        stop(silent)
        self.pactl("unload-module", self._modules.pop(name))

    def play(self, path, properties=None, sink=None):
        """Starts paplay on a sound file as a stand-in for a program's stream, with these
        stream properties (application.name and media.name included); returns the process."""
        properties = dict(properties or {})
        options = [f"--client-name={properties.pop('application.name', 'paplay')}"]
        if "media.name" in properties:
            options.append(f"--stream-name={properties.pop('media.name')}")
        options += [f"--property={key}={value}" for key, value in properties.items()]
        if sink:
            options.append(f"--device={sink}")
        return subprocess.Popen(["paplay", *options, path], env=self._client_env(),
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)

    # -- recording ----------------------------------------------------------------------------

    def start_recording(self, sink=None):
        """Starts recording the monitor of `sink` (by default the server's own sink); the
        recording begins about now."""
        if self._recorder:
            raise RuntimeError("already recording")
        self._recorder = _Recorder(
            self._pa_command("parec", f"--device={sink or self.SINK}.monitor",
                             f"--client-name={HARNESS_CLIENT}", "--latency-msec=5"),
            self._client_env())

    def recorded(self):
        """What the running recording holds so far, as a Recording; it goes on."""
        if self._recorder is None:
            raise RuntimeError("not recording")
        return self._recorder.snapshot()

    def stop_recording(self):
        """Ends the recording and returns it."""
        recorder, self._recorder = self._recorder, None
        if recorder is None:
            raise RuntimeError("not recording")
        return recorder.stop()


class SoundServer(_PulseProtocolServer):
    """A PulseAudio server of the test's own with a null sink; see the module's description."""

    SINK = "zumbeta_test"
    SCRATCH_PREFIX = "zumbeta-sound-"

    def __init__(self, channels=1, startup_timeout=15.0):
        super().__init__(channels, startup_timeout)
        self._server = None
        self._log = None

    @property
    def pid(self):
        return self._server.pid

    def _prepare(self):
        for folder in ("runtime", "home", "pulse"):
            os.makedirs(self._path(folder), mode=0o700)
        pulse_socket = self._path("pulse", "native")
        with open(self._path("server.pa"), "w") as script:
            script.write(
                f"load-module module-native-protocol-unix socket={pulse_socket} "
                "auth-anonymous=1\n"
                # As a desktop's server does: streams and sinks keep their volume and mute.
                "load-module module-device-restore\n"
                "load-module module-stream-restore\n"
                f"load-module module-null-sink sink_name={self.SINK} rate={RATE} "
                f"channels={self.channels} channel_map={self._channel_map()} format=s16le\n"
                f"set-default-sink {self.SINK}\n")
        with open(self._path("client.conf"), "w") as client:
            client.write("autospawn = no\n")
        with open(self._path("asound.conf"), "w") as alsa:
            alsa.write(_alsa_config(pulse_socket))
        self.env = {
            "PULSE_SERVER": f"unix:{pulse_socket}",
            "PULSE_CLIENTCONFIG": self._path("client.conf"),
            "PULSE_COOKIE": self._path("pulse", "cookie"),
            "ALSA_CONFIG_PATH": self._path("asound.conf"),
            "XDG_RUNTIME_DIR": self._path("runtime"),
            "ZUMBETA_NO_PC_SPEAKER": "1",
        }

    def _start(self):
        server_env = {**os.environ, **self.env, "HOME": self._path("home"),
                      "PULSE_RUNTIME_PATH": self._path("pulse"),
                      "PULSE_STATE_PATH": self._path("pulse")}
        server_env.pop("PULSE_SERVER")
        self._log = open(self._path("pulseaudio.log"), "ab")
        self._server = subprocess.Popen(
            ["pulseaudio", "-n", "--exit-idle-time=-1", "--daemonize=no", "--use-pid-file=no",
             "--realtime=no", "--high-priority=no", "--disable-shm=yes", "--log-target=stderr",
             "-F", self._path("server.pa")],
            env=server_env, stdin=subprocess.DEVNULL, stdout=self._log, stderr=self._log)
        self._wait(lambda: self._pactl_ok("info"), self._deadline(),
                   "the test sound server did not start")
        self._keep_running(self.SINK)

    def _keep_running(self, sink):
        """Keeps one silent stream playing into `sink`: an idle null sink works in 2-second
        blocks and would swallow the start of a new stream."""
        # Held until the silent stream is playing: a null sink that starts with no stream
        # renders a 2-second block first and hears nothing new meanwhile.
        self.pactl("suspend-sink", sink, "1")
        with open("/dev/zero", "rb") as zeros:
            silent = self._silent[sink] = subprocess.Popen(
                self._pa_command("pacat", "--playback", f"--device={sink}",
                                 f"--client-name={HARNESS_CLIENT}", "--latency-msec=10"),
                env=self._client_env(), stdin=zeros, stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL)
        self._wait(lambda: silent.poll() is None and any(
            stream.properties.get("application.process.id") == str(silent.pid)
            for stream in self.sink_inputs(own=True)), self._deadline(),
            "the silent stream did not start")
        self.pactl("suspend-sink", sink, "0")

    def _running(self):
        return self._server is not None and self._server.poll() is None

    def _processes(self):
        return [self._server]

    def _stopped(self):
        if self._log:
            self._log.close()
            self._log = None

    def _log_text(self):
        if self._log:
            self._log.flush()
        with open(self._path("pulseaudio.log"), errors="replace") as log:
            return log.read()[-4000:]


def _listens(path):
    """Whether a server accepts connections on the Unix socket at `path` (a socket file is
    left behind by a killed server)."""
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as probe:
        try:
            probe.connect(path)
            return True
        except OSError:
            return False


def _alsa_config(pulse_socket):
    """ALSA's "default" device and nothing else, through the pulse plugin, to one server only."""
    return (f'pcm.!default {{\n    type pulse\n    server "unix:{pulse_socket}"\n}}\n'
            f'ctl.!default {{\n    type pulse\n    server "unix:{pulse_socket}"\n}}\n')


# The configuration of the PulseAudio side of PipeWire, as the pipewire-pulse program runs it,
# without the realtime module and the sink it would add where none exists.
_PIPEWIRE_PULSE_CONF = """\
context.properties = { }
context.spa-libs = {
    audio.convert.* = audioconvert/libspa-audioconvert
    support.*       = support/libspa-support
}
context.modules = [
    { name = libpipewire-module-protocol-native }
    { name = libpipewire-module-client-node }
    { name = libpipewire-module-adapter }
    { name = libpipewire-module-metadata }
    { name = libpipewire-module-protocol-pulse
        args = { server.address = [ "unix:%(socket)s" ] } }
]
"""

# The null sink, made by PipeWire itself from its configuration, as on a desktop's card.
_PIPEWIRE_SINK_CONF = """\
context.objects = [
    { factory = adapter
        args = { factory.name = support.null-audio-sink  node.name = "%(name)s"
                 node.description = "%(name)s"  media.class = "Audio/Sink"
                 audio.rate = %(rate)d  audio.position = [ %(positions)s ]
                 monitor.channel-volumes = true  object.linger = true } }
]
"""

# WirePlumber must never take the machine's sound cards, cameras or Bluetooth: 0.4 reads Lua
# fragments, 0.5 profiles in SPA-JSON; each ignores the other's.
_WIREPLUMBER_LUA = {
    "main.lua.d": "alsa_monitor.enabled = false\nv4l2_monitor.enabled = false\n"
                  "libcamera_monitor.enabled = false\n",
    "bluetooth.lua.d": "bluez_monitor.enabled = false\n",
}
_WIREPLUMBER_PROFILE = """\
wireplumber.profiles = {
    main = {
        monitor.alsa = disabled
        monitor.alsa-midi = disabled
        monitor.bluez = disabled
        monitor.bluez-midi = disabled
        monitor.v4l2 = disabled
        monitor.libcamera = disabled
    }
}
"""


class PipeWireServer(_PulseProtocolServer):
    """PipeWire, WirePlumber and PipeWire's PulseAudio server of the test's own, with a null
    sink "rec"; see the module's description."""

    SINK = "rec"
    SCRATCH_PREFIX = "zumbeta-pipewire-"

    def __init__(self, channels=1, startup_timeout=15.0):
        super().__init__(channels, startup_timeout)
        self._bus = None
        self._daemons = {}  # name -> process, in the order they start
        self._logs = {}

    @property
    def pid(self):
        """The PulseAudio server's process, the one the program is a client of."""
        return self._daemons["pipewire-pulse"].pid

    def _prepare(self):
        os.makedirs(self._path("runtime"), mode=0o700)
        for folder in ("home", "state", "pulse", "config/pipewire/pipewire.conf.d",
                       "config/wireplumber/wireplumber.conf.d",
                       *(f"config/wireplumber/{fragments}" for fragments in _WIREPLUMBER_LUA)):
            os.makedirs(self._path(folder))
        pulse_socket = self._path("pulse", "native")
        positions = "MONO" if self.channels == 1 else "FL FR"
        self._write("config/pipewire/pipewire.conf.d/50-zumbeta-sink.conf",
                    _PIPEWIRE_SINK_CONF % {"name": self.SINK, "rate": RATE,
                                           "positions": positions})
        for fragments, text in _WIREPLUMBER_LUA.items():
            self._write(f"config/wireplumber/{fragments}/60-zumbeta-test.lua", text)
        self._write("config/wireplumber/wireplumber.conf.d/60-zumbeta-test.conf",
                    _WIREPLUMBER_PROFILE)
        self._write("pipewire-pulse.conf", _PIPEWIRE_PULSE_CONF % {"socket": pulse_socket})
        self._write("client.conf", "autospawn = no\n")
        self._write("asound.conf", _alsa_config(pulse_socket))
        self.env = {
            "PULSE_SERVER": f"unix:{pulse_socket}",
            "PULSE_CLIENTCONFIG": self._path("client.conf"),
            "ALSA_CONFIG_PATH": self._path("asound.conf"),
            "XDG_RUNTIME_DIR": self._path("runtime"),
            # PipeWire's own clients (pw-dump, ALSA's pipewire plugin) find it here.
            "PIPEWIRE_REMOTE": self._path("runtime", "pipewire-0"),
            "ZUMBETA_NO_PC_SPEAKER": "1",
        }
        # WirePlumber wants a session bus; this one is the server's alone, and no system bus
        # (logind, RTKit, BlueZ) is reachable.
        with open(self._path("dbus.log"), "wb") as log:
            self._bus = subprocess.Popen(
                ["dbus-daemon", "--session", "--nofork", "--print-address"],
                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=log, text=True)
        self._bus_address = self._bus.stdout.readline().strip()

    def _write(self, name, text):
        with open(self._path(name), "w", encoding="utf-8") as file:
            file.write(text)

    def _daemon_env(self):
        env = {key: value for key, value in os.environ.items()
               if not key.startswith(("DBUS_", "XDG_", "PULSE_", "PIPEWIRE_", "ALSA_", "JACK_",
                                      "WAYLAND_", "DISPLAY"))}
        env.update({
            "HOME": self._path("home"),
            "XDG_RUNTIME_DIR": self._path("runtime"),
            "PIPEWIRE_RUNTIME_DIR": self._path("runtime"),
            "XDG_CONFIG_HOME": self._path("config"),
            "XDG_STATE_HOME": self._path("state"),
            "DBUS_SESSION_BUS_ADDRESS": self._bus_address,
            "DBUS_SYSTEM_BUS_ADDRESS": "unix:path=" + self._path("no-system-bus"),
        })
        return env

    def _launch(self, name, command):
        # No realtime or raised priority: as root PipeWire would take SCHED_FIFO threads and
        # nice -11 for itself, and as a user it would ask RTKit.
        limited = ["prlimit", "--rtprio=0:0", "--nice=0:0", "--"]
        if os.geteuid() == 0:
            limited += ["setpriv", "--bounding-set=-sys_nice"]
        self._logs[name] = open(self._path(f"{name}.log"), "ab")
        self._daemons[name] = subprocess.Popen(
            limited + command, env=self._daemon_env(), stdin=subprocess.DEVNULL,
            stdout=self._logs[name], stderr=self._logs[name])

    def _start(self):
        deadline = self._deadline()
        self._launch("pipewire", ["pipewire"])
        self._wait(lambda: _listens(self.env["PIPEWIRE_REMOTE"]), deadline,
                   "PipeWire did not start")
        self._launch("wireplumber", ["wireplumber"])
        self._launch("pipewire-pulse", ["pipewire", "-c", self._path("pipewire-pulse.conf")])
        self._wait(lambda: self._pactl_ok("info"), deadline,
                   "PipeWire's PulseAudio server did not start")
        # Streams are linked once WirePlumber runs, which it shows by choosing the default.
        self._wait(lambda: self._wireplumber_default() == self.SINK, deadline,
                   f"WirePlumber did not make {self.SINK} the default sink")

    def _pw_dump(self):
        result = subprocess.run(["pw-dump"], env=self._client_env(), capture_output=True,
                                text=True, timeout=10)
        return json.loads(result.stdout) if result.returncode == 0 and result.stdout else []

    def _wireplumber_default(self):
        """The default sink the session manager chose, from the "default" metadata."""
        for item in self._pw_dump():
            if item.get("type") == "PipeWire:Interface:Metadata" and \
                    item.get("props", {}).get("metadata.name") == "default":
                for entry in item.get("metadata") or []:
                    if entry.get("key") == "default.audio.sink":
                        value = entry.get("value")
                        return value.get("name") if isinstance(value, dict) else None
        return None

    def stream_nodes(self):
        """The playing streams as PipeWire itself holds them (pw-dump): [{property: value}].
        The pulse server maps some of its clients' values (media.role "event" is
        "Notification" here); pactl shows them as the client set them."""
        return [item["info"]["props"] for item in self._pw_dump()
                if item.get("type") == "PipeWire:Interface:Node"
                and item.get("info", {}).get("props", {}).get("media.class")
                == "Stream/Output/Audio"
                and item["info"]["props"].get("application.name") != HARNESS_CLIENT]

    def _running(self):
        return bool(self._daemons) and all(process.poll() is None
                                           for process in self._daemons.values())

    def _processes(self):
        # The clients first, PipeWire last.
        return list(reversed(self._daemons.values()))

    def _stopped(self):
        self._daemons.clear()
        for log in self._logs.values():
            log.close()
        self._logs.clear()

    def __exit__(self, *exc):
        try:
            return super().__exit__(*exc)
        finally:
            stop(self._bus)
            if self._bus:
                self._bus.stdout.close()

    def _log_text(self):
        texts = []
        for name in ("pipewire", "wireplumber", "pipewire-pulse"):
            path = self._path(f"{name}.log")
            if os.path.exists(path):
                with open(path, errors="replace") as log:
                    texts.append(f"-- {name}\n" + log.read()[-2000:])
        return "\n".join(texts)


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

    def snapshot(self):
        data = bytes(self._data)
        usable = len(data) // 2 * 2
        samples = numpy.frombuffer(data[:usable], dtype=numpy.int16).copy()
        return Recording(samples, RATE, self._offset if self._offset is not None else 0.0)

    def stop(self):
        self._process.terminate()
        self._thread.join(timeout=5)
        self._process.wait(timeout=5)
        self._process.stdout.close()
        return self.snapshot()
