#!/usr/bin/python3
"""Alarm latency: from the start of the armed minute to the first sound heard from the sound card.

    /usr/bin/python3 bench/bench_alarm_latency.py --build-dir build/NAME [--runs N] [--json FILE]

Each run starts Zumbeta with its wall clock shifted so that 07:05:00 comes a known number of
seconds later, arms the alarm for 7:05 through the accessibility bus, and records the sound
server's sink. The clock ticks every 4 seconds in phase with the wall clock's minute, whenever the
program started: the runs spread its start evenly over a 4-second stretch. The program runs
without CAP_WAKE_ALARM, as a session without systemd 254's grant does: where it may set an alarm
timer, that timer goes off at the minute itself and the figure would not be the clock tick's.
Goal: every alarm heard at most 50 ms after its minute begins.
"""

import argparse
import os
import sys
import time

import benchlib
from harness.audio import SoundServer
from harness.desktop import FAKETIME_LIBRARY, zumbeta_binary
from harness.zumbeta import set_alarm_time

GOAL_S = 0.05
TICK_S = 4.0
ALARM = (7, 5)
# Time the accessibility bus needs to arm the alarm on a busy machine, before the minute comes.
LEAD_S = 30.0
# What the program logs when its alarm timer is refused (and no Plasma schedules a wake-up).
WAKE_REFUSED = "CLOCK_REALTIME_ALARM timer was refused"


def without_wake_alarm():
    """setpriv's arguments that take CAP_WAKE_ALARM from the program, however this process has it:
    a root's child gets it from the bounding set, a session's grant passes it as an ambient one."""
    limits = ["--inh-caps=-wake_alarm", "--ambient-caps=-wake_alarm"]
    if os.geteuid() == 0:
        limits.append("--bounding-set=-wake_alarm")
    return ["setpriv", *limits, "--"]


def arm(a11y, desktop, program):
    """Sets the alarm to 7:05 and arms it, as a person would (the end-to-end tests' steps)."""
    app = a11y.application(program.pid)
    set_alarm_time(desktop, a11y, app, a11y.window(app, "Zumbeta"), *ALARM, arm=True)


def run_once(a11y, desktop, sound, lead):
    """Seconds from the minute's start to the first sound, or None when arming came too late."""
    # A fixed offset, unlike a start time, does not depend on when faketime reads it.
    fake_minute = time.mktime((2026, 12, 15, *ALARM, 0, 0, 0, -1))
    minute_monotonic = time.monotonic() + lead
    offset = fake_minute - (time.time() + lead)
    program = desktop.start([*without_wake_alarm(), zumbeta_binary()], name="zumbeta",
                            env={"LD_PRELOAD": FAKETIME_LIBRARY, "FAKETIME": f"{offset:+.6f}",
                                 "FAKETIME_DONT_FAKE_MONOTONIC": "1"})
    try:
        arm(a11y, desktop, program)
        if time.monotonic() > minute_monotonic - 1.0:
            return None
        sound.start_recording()
        time.sleep(minute_monotonic + TICK_S + 2.0 - time.monotonic())
        recording = sound.stop_recording()
    finally:
        program.stop()
    with open(program.log_path, encoding="utf-8", errors="replace") as log:
        if WAKE_REFUSED not in log.read():
            raise RuntimeError("the program could set its alarm timer: the figure would be the "
                               "timer's, not the clock tick's")
    segments = recording.segments()
    if not segments:
        return float("inf")
    return recording.monotonic_ms(segments[0].start_ms) / 1000.0 - minute_monotonic


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--runs", type=int, default=8)
    parser.add_argument("--json")
    options = parser.parse_args()
    benchlib.subjects(options.build_dir)
    os.environ["ZUMBETA_BUILD_DIR"] = os.path.abspath(options.build_dir)
    print(f"alarm latency: {options.runs} runs; "
          f"build type {benchlib.build_type(options.build_dir)}")

    latencies, late_arming = [], 0
    with SoundServer() as sound:
        env = dict(sound.env)
        env.pop("XDG_RUNTIME_DIR")  # the desktop's own runtime folder holds the instance guard
        with benchlib.desktop(env) as desktop:
            from harness import accessibility as a11y  # binds to this desktop's bus

            for number in range(options.runs):
                # The program's start falls at an even spread of points over one tick.
                lead = LEAD_S + TICK_S * number / options.runs
                latency = run_once(a11y, desktop, sound, lead)
                if latency is None:
                    late_arming += 1
                    print(f"  run {number + 1}: arming took too long; not counted")
                    continue
                latencies.append(latency)
                print(f"  run {number + 1}: minute {lead:.2f} s after start, heard after "
                      f"{latency:.3f} s")

    if not latencies:
        print("no run counted")
        return 1
    stats = benchlib.summary(latencies)
    met = stats["max"] <= GOAL_S
    print(f"minute start to first sound: {benchlib.spread(stats, 3, ' s')}; goal <= {GOAL_S} s: "
          f"{'met' if met else 'MISSED'}")
    benchlib.write_json(options, {"latency_s": stats, "goal_s": GOAL_S, "met": met,
                                  "late_arming": late_arming})
    return 0 if met else 1


if __name__ == "__main__":
    sys.exit(main())
