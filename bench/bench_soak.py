#!/usr/bin/python3
"""Soak: the real program runs for a long time with an alarm that loops and is answered every few
minutes; its RSS, open descriptors and threads are sampled throughout and must not grow after the
first cycle.

    /usr/bin/python3 bench/bench_soak.py --build-dir build/NAME [--minutes 60] [--cycle 3]
        [--sample 5] [--json FILE]

Each cycle (--cycle minutes): the wall clock (libfaketime) is set to just before 7:05 and the
alarm, armed for 7:5 with the loop, Speaker and WAV ticked (no sonido.wav: the desktop's bell plays
instead, so both sound paths run), sounds every 5 s for about a third of the cycle into a private
sound server; then the armed box is unticked (the answer), the clock is put back to 7:00 and the
box is ticked again for the next cycle. Samples taken in the quiet part of every cycle are
compared with those of the first: the goal is no descriptor or thread more, and RSS within 2 %.
Use a Release build: a sanitizer's quarantine grows by design.
"""

import argparse
import json
import os
import sys
import time

import benchlib
from harness.audio import SoundServer
from harness.desktop import Desktop, wait_until
from harness.system_bus import MockLogind
from harness.zumbeta import set_alarm_time

RSS_TOLERANCE = 0.02


def sample(pid):
    status = dict(line.split(":", 1) for line in benchlib.read(f"/proc/{pid}/status").splitlines())
    return {
        "rss_kib": int(status["VmRSS"].split()[0]),
        "fds": len(os.listdir(f"/proc/{pid}/fd")),
        "threads": int(status["Threads"]),
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--minutes", type=float, default=60, help="how long the soak runs")
    parser.add_argument("--cycle", type=float, default=3, help="minutes from one alarm to the next")
    parser.add_argument("--sample", type=float, default=5, help="seconds between samples")
    parser.add_argument("--json", help="also write the samples to this file")
    options = parser.parse_args()
    binary = os.path.join(os.path.abspath(options.build_dir), "app", "zumbeta")
    cycles = max(2, int(options.minutes / options.cycle))
    cycle_s = options.cycle * 60
    print(f"soak: {cycles} cycles of {options.cycle:g} min, build type "
          f"{benchlib.build_type(options.build_dir)}", flush=True)

    with SoundServer() as sound, MockLogind() as logind:
        env = {**sound.env, **logind.env}
        env.pop("XDG_RUNTIME_DIR", None)
        with Desktop(extra_env=env) as desktop:
            from harness import accessibility as a11y

            program = desktop.start([binary], wall_clock="2026-12-15 07:00:00", name="zumbeta")
            app = a11y.application(program.pid, timeout=40)
            window = a11y.window(app, "Zumbeta", timeout=40)
            # 7:5, looping, with Speaker and the WAV file ticked.
            armed = set_alarm_time(desktop, a11y, app, window, 7, 5,
                                   action_toggles=["Archivo wav"], arm=True)

            samples = []  # (cycle, seconds into it, phase, sample)
            quiet = []  # the last quiet sample of every cycle
            for cycle in range(cycles):
                start = time.monotonic()
                desktop.set_wall_clock(program, "2026-12-15 07:04:58")
                wait_until(lambda: len(a11y.find_all(window, name="7:5", role="label")) == 2,
                           timeout=30, message="the alarm minute")
                while time.monotonic() - start < cycle_s / 3:
                    samples.append((cycle, time.monotonic() - start, "looping", sample(program.pid)))
                    time.sleep(options.sample)
                a11y.do_action(armed, "Toggle")  # the answer
                wait_until(lambda: not a11y.is_checked(armed), message="the answer")
                desktop.set_wall_clock(program, "2026-12-15 07:00:00")
                wait_until(lambda: a11y.find_all(window, name="7:0", role="label"), timeout=30,
                           message="the clock put back")
                a11y.do_action(armed, "Toggle")
                while time.monotonic() - start < cycle_s:
                    samples.append((cycle, time.monotonic() - start, "quiet", sample(program.pid)))
                    time.sleep(options.sample)
                quiet.append(samples[-1][3])
                print(f"cycle {cycle + 1}/{cycles}: {quiet[-1]}", flush=True)
                if not program.running():
                    raise SystemExit("the program ended during the soak")
            program.stop()

    first, last = quiet[0], quiet[-1]
    peak = {key: max(s[3][key] for s in samples if s[0] > 0) for key in first}
    growth = (last["rss_kib"] - first["rss_kib"]) / first["rss_kib"]
    verdict = (last["fds"] <= first["fds"] and last["threads"] <= first["threads"]
               and growth <= RSS_TOLERANCE)
    print(f"after cycle 1: {first}\nafter cycle {cycles}: {last}\npeak after cycle 1: {peak}\n"
          f"RSS growth {growth * 100:+.2f} % (goal at most {RSS_TOLERANCE * 100:.0f} %), "
          f"{len(samples)} samples: {'no growth' if verdict else 'GROWTH'}")
    if options.json:
        with open(options.json, "w", encoding="utf-8") as file:
            json.dump({"cycles": cycles, "cycle_minutes": options.cycle, "quiet": quiet,
                       "samples": samples}, file, indent=1)
    return 0 if verdict else 1


if __name__ == "__main__":
    sys.exit(main())
