#!/usr/bin/python3
"""Footprint and idle cost, against the bare Qt floor: RSS and PSS after 20 s idle, then CPU time
and wake-ups (voluntary context switches, all threads) over the next 60 s idle.

    /usr/bin/python3 bench/bench_idle.py --build-dir build/NAME [--runs N] [--peers]
        [--accessibility off|on|both] [--settle S] [--window S] [--trace] [--hidden-in-tray]
        [--json FILE]

With --trace, one more run of each program (accessibility off) is watched by strace over the
idle window, to say which thread wakes and why; strace slows what it watches, so that run gives
no figures. With --hidden-in-tray, the desktop has a notification area (trayer), and each run of
Zumbeta and of the floor then hides its window into it with its own key (Ctrl+O) and measures
another idle window. Goals, accessibility off:
PSS at most 1.2 times the floor's; RSS no more than the floor's and, with --peers, below the
lightest peer's (each read the same way, in the same run); idle CPU no more than the floor's,
with the window shown and hidden; wake-ups no more than the design's 4-second clock tick needs
(15 a minute) beyond the floor's own.
"""

import collections
import os
import re
import sys
import tempfile
import time

import benchlib

PSS_GOAL_RATIO = 1.2
RSS_GOAL_RATIO = 1.0
TICKS_PER_MINUTE = 15
# Seconds between hiding the window and measuring the hidden idle.
HIDDEN_SETTLE_S = 5.0


def idle_cost(pid, window):
    """CPU time and wake-ups over the next `window` seconds of idling, in all and by thread."""
    cpu_before = benchlib.cpu_seconds(pid)
    threads_before = benchlib.threads(pid)
    time.sleep(window)
    cpu_after = benchlib.cpu_seconds(pid)
    threads_after = benchlib.threads(pid)
    per_thread = collections.Counter()
    run_ns = 0
    for tid, (name, voluntary, _involuntary, ran) in threads_after.items():
        _, voluntary_before, _, ran_before = threads_before.get(tid, (name, 0, 0, 0))
        per_thread[name] += voluntary - voluntary_before
        run_ns += ran - ran_before
    per_minute = 60.0 / window
    return {
        "cpu_ms_per_min": (cpu_after - cpu_before) * 1000 * per_minute,
        "run_ms_per_min": run_ns / 1e6 * per_minute,
        "wakeups_per_min": sum(per_thread.values()) * per_minute,
        "threads": {name: count * per_minute for name, count in per_thread.items()},
    }


def idle_run(desktop, watcher, subject, accessibility, settle, window, hidden):
    """Footprint after `settle` seconds, then what the next `window` seconds of idling cost; with
    `hidden`, also what `window` seconds cost once the window is hidden into the tray."""
    since = watcher.mark()
    program = benchlib.start(desktop, subject, accessibility)
    try:
        _, window_id = watcher.wait_for_window(subject.title, since)
        time.sleep(settle)
        memory = benchlib.footprint_kib(program.pid)
        run = idle_cost(program.pid, window)
        if hidden and subject.hide_key:
            benchlib.hide_window(desktop, subject, window_id)
            time.sleep(HIDDEN_SETTLE_S)
            run["hidden"] = idle_cost(program.pid, window)
    finally:
        program.stop()
    return {
        "rss_kib": memory["Rss"],
        "pss_kib": memory["Pss"],
        # Private pages: what ending the program would give back, at that moment.
        "uss_kib": memory["Private_Clean"] + memory["Private_Dirty"],
        **run,
    }


# -- where the wake-ups come from -------------------------------------------------------------

POLL_CALL = re.compile(r"^\S+ (e?poll|ppoll|epoll_wait|epoll_pwait)\((.*)\) += (\d+)(.*)$")
SYSCALL = re.compile(r"^\S+ (\w+)\(")
READY_FD = re.compile(r"\{fd=(\d+), revents=")


def describe_fds(pid):
    """fd -> what it is: "eventfd", "socket", "pipe", ... (a thread woken through an eventfd was
    woken by another thread of the program; through a socket, by the X server or a bus)."""
    kinds = {}
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            target = os.readlink(f"/proc/{pid}/fd/{fd}")
        except OSError:
            continue
        kinds[int(fd)] = re.sub(r"[:\[].*", "", target.replace("anon_inode:", "").strip("[]"))
    return kinds


def trace_run(desktop, watcher, subject, settle, window):
    """{thread name: {"syscalls": Counter, "woken_by": Counter}} over one idle window."""
    since = watcher.mark()
    program = benchlib.start(desktop, subject, False)
    try:
        watcher.wait_for(subject.title, since)
        scratch = tempfile.mkdtemp(prefix="zumbeta-bench-trace-")
        prefix = os.path.join(scratch, "trace")
        time.sleep(settle)
        names = {tid: info[0] for tid, info in benchlib.threads(program.pid).items()}
        fds = describe_fds(program.pid)
        tracer = desktop.start(["strace", "-f", "-ff", "-qq", "-tt", "-o", prefix,
                                "-p", str(program.pid)], name="strace")
        time.sleep(window)
        tracer.stop()
    finally:
        program.stop()
    result = {}
    for file_name in os.listdir(scratch):
        tid = int(file_name.rsplit(".", 1)[1])
        syscalls, woken_by = collections.Counter(), collections.Counter()
        for line in benchlib.read(os.path.join(scratch, file_name)).splitlines():
            call = SYSCALL.match(line)
            if call:
                syscalls[call.group(1)] += 1
            poll = POLL_CALL.match(line)
            if not poll:
                continue
            if poll.group(3) == "0":
                woken_by["timeout"] += 1
            for fd in READY_FD.findall(poll.group(4)):
                woken_by[f"fd {fd} ({fds.get(int(fd), '?')})"] += 1
        entry = result.setdefault(names.get(tid, str(tid)),
                                  {"syscalls": collections.Counter(),
                                   "woken_by": collections.Counter()})
        entry["syscalls"].update(syscalls)
        entry["woken_by"].update(woken_by)
        os.remove(os.path.join(scratch, file_name))
    os.rmdir(scratch)
    per_minute = 60.0 / window
    return {name: {kind: {key: round(value * per_minute, 1) for key, value in counts.items()}
                   for kind, counts in entry.items()}
            for name, entry in result.items()}


def main():
    parser = benchlib.parser(__doc__)
    parser.add_argument("--settle", type=float, default=20.0, help="seconds idle before measuring")
    parser.add_argument("--window", type=float, default=60.0, help="seconds of idling measured")
    parser.add_argument("--trace", action="store_true", help="one strace run per program")
    parser.add_argument("--hidden-in-tray", action="store_true",
                        help="on a desktop with a notification area, also measure the idle with "
                        "the window hidden into it")
    options = parser.parse_args()
    subjects = benchlib.subjects(options.build_dir, options.peers)
    benchlib.header(options,
                    f"footprint after {options.settle:g} s, idle over {options.window:g} s")
    runs = collections.defaultdict(list)
    traces = {}
    with benchlib.desktop(tray=options.hidden_in_tray) as desktop:
        watcher = benchlib.MapWatcher(desktop)
        try:
            for number, subject, accessibility in benchlib.rounds(subjects, options):
                try:
                    run = idle_run(desktop, watcher, subject, accessibility, options.settle,
                                   options.window, options.hidden_in_tray)
                except TimeoutError as error:
                    print(f"  {subject.name}: {error}; not measured")
                    continue
                if number > 0:
                    runs[(subject.name, accessibility)].append(run)
            if options.trace:
                for subject in subjects:
                    try:
                        traces[subject.name] = trace_run(desktop, watcher, subject,
                                                         options.settle, options.window)
                    except TimeoutError as error:
                        # A peer slow to show on a loaded machine costs its trace, not the run.
                        print(f"  {subject.name}: {error}; not traced")
        finally:
            watcher.stop()

    figures, met, lightest = report(subjects, runs, options)
    for name, per_thread in traces.items():
        print(f"  strace of {name}, per minute (accessibility off):")
        for thread, entry in sorted(per_thread.items()):
            woken = ", ".join(f"{key} {value:g}" for key, value in
                              collections.Counter(entry["woken_by"]).most_common())
            calls = ", ".join(f"{key} {value:g}" for key, value in
                              collections.Counter(entry["syscalls"]).most_common(6))
            print(f"    {thread:<16} woken by: {woken or '-'}\n{'':21}syscalls: {calls or '-'}")
    benchlib.write_json(options, {"idle": figures, "traces": traces, "met": met,
                                  "lightest_peer": lightest, "settle_s": options.settle,
                                  "window_s": options.window})
    return 0 if all(met.values()) else 1


FIGURES = (("pss_kib", "PSS", "kB", 0), ("uss_kib", "USS", "kB", 0), ("rss_kib", "RSS", "kB", 0),
           ("cpu_ms_per_min", "CPU (utime+stime)", "ms/min", 0),
           ("run_ms_per_min", "CPU (schedstat)", "ms/min", 1),
           ("wakeups_per_min", "wake-ups", "/min", 1))
# The figures of the same idle with the window hidden in the tray.
IDLE_FIGURES = FIGURES[3:]


def figure_entry(subject_runs, floor_runs, figures, indent):
    """{key: stats against the floor, "threads": wake-ups by thread}, printed as it goes."""
    entry = {}
    for key, label, unit, digits in figures:
        stats = benchlib.summary([run[key] for run in subject_runs])
        floor = [run[key] for run in floor_runs]
        stats["floor"] = benchlib.summary(floor)["median"] if floor else None
        stats["ratio"] = benchlib.ratio(stats["median"], stats["floor"])
        entry[key] = stats
        print(f"{indent}{label:<18} {benchlib.spread(stats, digits, ' ' + unit)}"
              f"  = {stats['ratio']:.2f} x floor")
    names = sorted({name for run in subject_runs for name in run["threads"]})
    entry["threads"] = {name: benchlib.summary([run["threads"].get(name, 0)
                                                for run in subject_runs])
                        for name in names}
    print(f"{indent}wake-ups by thread: " + ", ".join(
        f"{name} {stats['median']:.1f}" for name, stats in entry["threads"].items()))
    return entry


def idle_goals(entry):
    """CPU no more than the floor's; wake-ups no more than one per clock tick beyond the floor's."""
    return {"cpu": entry["cpu_ms_per_min"]["median"] <= (entry["cpu_ms_per_min"]["floor"] or 0),
            "wakeups": entry["wakeups_per_min"]["median"]
            <= TICKS_PER_MINUTE + (entry["wakeups_per_min"]["floor"] or 0)}


def lightest_peer(figures, mode):
    """(name, median RSS in kB) of the peer holding the least resident memory, or None."""
    peers = [(entry["rss_kib"]["median"], name.split("/")[0]) for name, entry in figures.items()
             if name.endswith(mode) and name.split("/")[0] in benchlib.PEER_PACKAGES]
    if not peers:
        return None
    rss, name = min(peers)
    return {"name": name, "rss_kib": rss}


def report(subjects, runs, options):
    figures, met, lightest = {}, {}, None
    for accessibility in benchlib.modes(options):
        mode = benchlib.mode_name(accessibility)
        floor_runs = runs.get(("floor", accessibility), [])
        print(f"  {mode}:")
        for subject in subjects:
            subject_runs = runs.get((subject.name, accessibility))
            if not subject_runs:
                continue
            print(f"    {subject.name}:")
            entry = figure_entry(subject_runs, floor_runs, FIGURES, " " * 6)
            hidden_runs = [run["hidden"] for run in subject_runs if "hidden" in run]
            if hidden_runs:
                print("      window hidden in the tray:")
                entry["hidden"] = figure_entry(
                    hidden_runs, [run["hidden"] for run in floor_runs if "hidden" in run],
                    IDLE_FIGURES, " " * 8)
            figures[f"{subject.name}/{mode}"] = entry
        zumbeta = figures.get(f"zumbeta/{mode}")
        if zumbeta and not accessibility:
            lightest = lightest_peer(figures, mode)
            met = {"pss": zumbeta["pss_kib"]["ratio"] <= PSS_GOAL_RATIO,
                   "rss": zumbeta["rss_kib"]["ratio"] <= RSS_GOAL_RATIO,
                   **idle_goals(zumbeta)}
            if "hidden" in zumbeta:
                met.update({f"{goal}_hidden": ok
                            for goal, ok in idle_goals(zumbeta["hidden"]).items()})
            if lightest:
                met["rss_below_peers"] = zumbeta["rss_kib"]["median"] < lightest["rss_kib"]
                print(f"  lightest peer: {lightest['name']}, RSS {lightest['rss_kib']:.0f} kB")
            for goal, ok in met.items():
                print(f"  goal {goal}: {'met' if ok else 'MISSED'}")
    return figures, met, lightest


if __name__ == "__main__":
    sys.exit(main())
