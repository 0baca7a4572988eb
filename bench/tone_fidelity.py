#!/usr/bin/python3
"""How faithfully Beep plays the 13 preset melodies through the sound card.

Plays each preset with the play_preset tool into a private sound server (PulseAudio, or
PipeWire with its PulseAudio server), records what the sink heard and compares it with the
melody table: each note's duration, the gap between notes that follow each other without a
rest, the pitch, and the time from Play to the first sound heard.

    /usr/bin/python3 bench/tone_fidelity.py --build-dir build/NAME [--server pipewire]
                                            [--runs N] [--verbose]

Goals: durations within 2 ms, gaps under 1 ms, pitch within 1 Hz, first sound within 30 ms.
"""

import argparse
import os
import subprocess
import sys

from harness import audio
from harness.audio import PipeWireServer, SoundServer, match_melody

GOALS = {"duration": 2.0, "gap": 1.0, "pitch": 1.0, "first": 30.0}
SERVERS = {"pulseaudio": SoundServer, "pipewire": PipeWireServer}


def play(server, tool, preset):
    """Plays a preset once; returns the recording and the monotonic ms of the Play call."""
    server.start_recording()
    try:
        result = subprocess.run([tool, str(preset)], env={**os.environ, **server.env},
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                timeout=60)
    finally:
        recording = server.stop_recording()
    if result.returncode != 0:
        raise RuntimeError(f"play_preset {preset} failed: {result.stderr}")
    play_ms = next(float(line.split()[1]) for line in result.stdout.splitlines()
                   if line.startswith("play "))
    return recording, play_ms


def measure(server, tool, preset, name):
    recording, play_ms = play(server, tool, preset)
    notes = match_melody(recording.segments(), audio.MELODIES[name])
    heard = [n for n in notes if n.segment]
    first = recording.monotonic_ms(heard[0].segment.start_ms) - play_ms if heard else None
    return notes, first


def worst(values):
    values = [v for v in values if v is not None]
    return max(values, key=abs) if values else None


def fmt(value, width=7, digits=1):
    return f"{value:{width}.{digits}f}" if value is not None else " " * (width - 1) + "-"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--server", choices=SERVERS, default="pulseaudio")
    parser.add_argument("--runs", type=int, default=1, help="times each preset is played")
    parser.add_argument("--verbose", action="store_true", help="one line per note")
    options = parser.parse_args()
    os.environ["ZUMBETA_BUILD_DIR"] = os.path.abspath(options.build_dir)
    tool = os.path.join(os.environ["ZUMBETA_BUILD_DIR"], "tests", "e2e", "tools", "play_preset")

    totals = {"duration": [], "gap": [], "pitch": [], "first": [], "missing": 0, "notes": 0}
    print(f"{'preset':<13}{'notes':>6}{'heard':>6}{'dur err':>9}{'gap max':>9}"
          f"{'pitch err':>10}{'first':>8}   (ms, Hz; worst of {options.runs} run(s))")
    with SERVERS[options.server]() as server:
        print(f"server: {server.server_name()}")
        for preset, name in enumerate(audio.MELODIES):
            row = {"duration": [], "gap": [], "pitch": [], "first": [], "missing": 0}
            for _ in range(options.runs):
                notes, first = measure(server, tool, preset, name)
                row["first"].append(first)
                for note in notes:
                    if note.segment is None:
                        row["missing"] += 1
                        continue
                    row["duration"].append(note.duration_error_ms)
                    row["pitch"].append(note.frequency_error_hz)
                    if note.gap_ms is not None and note.rest_before == 0:
                        row["gap"].append(note.gap_ms)
                    if options.verbose:
                        s = note.segment
                        print(f"    {note.index:2d} {note.frequency:5d} Hz {note.duration:4d} ms"
                              f" -> {s.frequency_hz:8.2f} Hz {s.duration_ms:7.1f} ms"
                              f" gap {fmt(note.gap_ms)} (rest {note.rest_before})")
            count = len(notes) * options.runs
            print(f"{name:<13}{count:>6}{count - row['missing']:>6}{fmt(worst(row['duration']), 9)}"
                  f"{fmt(worst(row['gap']), 9)}{fmt(worst(row['pitch']), 10, 2)}"
                  f"{fmt(worst(row['first']), 8)}")
            for key in ("duration", "gap", "pitch", "first"):
                totals[key] += [v for v in row[key] if v is not None]
            totals["missing"] += row["missing"]
            totals["notes"] += count

    print()
    print(f"notes heard: {totals['notes'] - totals['missing']} of {totals['notes']}")
    met = totals["missing"] == 0
    for key, label, unit in (("duration", "note duration error", "ms"),
                             ("gap", "gap between back-to-back notes", "ms"),
                             ("pitch", "pitch error", "Hz"),
                             ("first", "Play to first sound", "ms")):
        values = [abs(v) for v in totals[key]] or [0.0]
        values.sort()
        median = values[len(values) // 2]
        ok = values[-1] <= GOALS[key]
        met = met and ok
        print(f"{label:<32} median {median:6.2f} {unit}  worst {values[-1]:6.2f} {unit}"
              f"  goal {GOALS[key]:g} {unit}: {'met' if ok else 'MISSED'}")
    return 0 if met else 1


if __name__ == "__main__":
    sys.exit(main())
