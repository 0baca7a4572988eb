#!/usr/bin/python3
"""Start-up time: from exec to the main window mapped on the X server, against the bare Qt floor.

    /usr/bin/python3 bench/bench_startup.py --build-dir build/NAME [--runs N] [--peers]
        [--accessibility off|on|both] [--json FILE]

The moment a window is mapped comes from X's MapNotify event (no polling). Goal: Zumbeta's
median no more than the floor's, with accessibility off (a normal user).
"""

import collections
import sys
import time

import benchlib

GOAL_RATIO = 1.0


def measure(desktop, watcher, subject, accessibility):
    """Seconds from exec to the subject's window mapped."""
    since = watcher.mark()
    began = time.monotonic()
    program = benchlib.start(desktop, subject, accessibility)
    try:
        return watcher.wait_for(subject.title, since) - began
    finally:
        program.stop()


def main():
    options = benchlib.parser(__doc__).parse_args()
    subjects = benchlib.subjects(options.build_dir, options.peers)
    benchlib.header(options, "start-up, exec to window mapped")
    samples = collections.defaultdict(list)
    failures = collections.Counter()
    with benchlib.desktop() as desktop:
        watcher = benchlib.MapWatcher(desktop)
        try:
            for number, subject, accessibility in benchlib.rounds(subjects, options):
                try:
                    seconds = measure(desktop, watcher, subject, accessibility)
                except TimeoutError:
                    failures[(subject.name, accessibility)] += 1
                    continue
                if number > 0:
                    samples[(subject.name, accessibility)].append(seconds * 1000)
        finally:
            watcher.stop()

    figures = {}
    met = True
    for accessibility in benchlib.modes(options):
        mode = benchlib.mode_name(accessibility)
        floor = samples.get(("floor", accessibility))
        floor_median = benchlib.summary(floor)["median"] if floor else None
        print(f"  {mode}:")
        for subject in subjects:
            key = (subject.name, accessibility)
            if not samples.get(key):
                print(f"    {subject.name:<20} no window seen ({failures[key]} timeouts)")
                continue
            stats = benchlib.summary(samples[key])
            stats["floor"] = floor_median
            stats["ratio"] = benchlib.ratio(stats["median"], floor_median)
            figures[f"{subject.name}/{mode}"] = stats
            print(f"    {subject.name:<20} {benchlib.spread(stats, 0, ' ms')}"
                  f"  = {stats['ratio']:.2f} x floor")
        if not accessibility:
            ratio = figures.get(f"zumbeta/{mode}", {}).get("ratio", float("inf"))
            met = ratio <= GOAL_RATIO
            print(f"  goal: start-up <= {GOAL_RATIO} x floor: {'met' if met else 'MISSED'}")
    benchlib.write_json(options, {"startup_ms": figures, "goal_ratio": GOAL_RATIO, "met": met})
    return 0 if met else 1


if __name__ == "__main__":
    sys.exit(main())
