#!/usr/bin/python3
"""Runs every benchmark against one build and writes bench/RESULTS.md and the README's table.

    /usr/bin/python3 bench/run_all.py --build-dir build/NAME [--runs N] [--peers]

Start-up, sound fidelity, the About effect's paint, the settings dialogs' opening and the idle
figures with accessibility off (the main ones) run alone, one after another: a busy machine
disturbs times, and other Qt programs shrink PSS. The idle figures with accessibility on and the
alarm latency then run side by side, each on a desktop of its own, to keep the whole within
about half an hour. The section "Findings" of an existing RESULTS.md is written by hand and kept
as it is; in README.md, only the table of its "Performance" section is rewritten, with the
figures of the same run.
"""

import argparse
import datetime
import json
import os
import platform
import subprocess
import sys
import tempfile

import benchlib

HERE = os.path.dirname(os.path.abspath(__file__))
RESULTS = os.path.join(HERE, "RESULTS.md")
README = os.path.join(os.path.dirname(HERE), "README.md")
FINDINGS = "## Findings"
PERFORMANCE = "## Performance"
TABLE_CAPTION = "Figures of the run of "
PEER_COLUMNS = ("alarm-clock-applet", "gnome-clocks")


class Job:
    """One benchmark script run in the background, its output and figures kept in `scratch`."""

    def __init__(self, scratch, name, script, arguments):
        self.json = os.path.join(scratch, name + ".json")
        self.log = os.path.join(scratch, name + ".log")
        with open(self.log, "w", encoding="utf-8") as log:
            self.process = subprocess.Popen(
                [sys.executable, "-u", os.path.join(HERE, script), *arguments,
                 "--json", self.json], stdout=log, stderr=subprocess.STDOUT)

    def finish(self):
        self.process.wait()
        print(benchlib.read(self.log), end="")


def machine():
    memory_kib = int(benchlib.read("/proc/meminfo").split()[1])
    cpu = next(line.split(":", 1)[1].strip() for line in benchlib.read("/proc/cpuinfo")
               .splitlines() if line.startswith("model name"))
    qt = subprocess.run(["pkg-config", "--modversion", "Qt6Core"], capture_output=True,
                        text=True).stdout.strip()
    return (f"{os.cpu_count()} CPUs ({cpu}), {memory_kib / 1048576:.1f} GiB memory, "
            f"Linux {platform.release()}, Qt {qt}")


def source(build):
    """The newest commit older than the binary: the sources it was most likely built from."""
    built = int(os.path.getmtime(os.path.join(build, "app", "zumbeta")))
    return subprocess.run(["git", "-C", HERE, "log", "-1", f"--before=@{built}",
                           "--format=%h (%ad)", "--date=iso"], capture_output=True,
                          text=True).stdout.strip() or "unknown"


def load():
    return benchlib.read("/proc/loadavg").split()[:3]


def run_tool(scratch, name, command):
    with open(os.path.join(scratch, name + ".log"), "w", encoding="utf-8") as log:
        subprocess.run(command, stdout=log, stderr=subprocess.DEVNULL)
    print(benchlib.read(log.name), end="")


def measure(scratch, build, common, peers, secondary_runs, alarm_runs):
    """Runs the benchmarks; their output and figures stay in `scratch`."""
    Job(scratch, "startup", "bench_startup.py", common + peers).finish()
    run_tool(scratch, "tone", [sys.executable, os.path.join(HERE, "tone_fidelity.py"),
                               "--build-dir", build])
    run_tool(scratch, "paint", [os.path.join(build, "bench", "about_effect_paint")])
    run_tool(scratch, "dialogs", [sys.executable, os.path.join(HERE, "bench_dialog_open.py"),
                                  *common])
    # Alone: other Qt programs running at the same time would share, and so shrink, its PSS.
    Job(scratch, "idle-off", "bench_idle.py",
        common + peers + ["--accessibility", "off", "--trace"]).finish()
    # Alone too: its CPU figures with the window hidden are goals.
    Job(scratch, "idle-tray", "bench_idle.py",
        common + ["--accessibility", "off", "--hidden-in-tray"]).finish()
    side_by_side = [
        Job(scratch, "idle-on", "bench_idle.py", ["--build-dir", build, "--runs",
                                                  str(secondary_runs), "--accessibility", "on"]),
        Job(scratch, "alarm", "bench_alarm_latency.py",
            ["--build-dir", build, "--runs", str(alarm_runs)]),
    ]
    for job in side_by_side:
        job.finish()


def figures(scratch, name):
    try:
        with open(os.path.join(scratch, name + ".json"), encoding="utf-8") as file:
            return json.load(file)
    except FileNotFoundError:
        return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--accessibility-runs", type=int, default=3,
                        help="counted idle runs with accessibility on (the secondary figure)")
    parser.add_argument("--peers", action="store_true")
    parser.add_argument("--report-only", metavar="FOLDER",
                        help="rewrite RESULTS.md from the figures a previous run left in FOLDER")
    options = parser.parse_args()
    build = os.path.abspath(options.build_dir)
    common = ["--build-dir", build, "--runs", str(options.runs)]
    peers = ["--peers"] if options.peers else []
    started = datetime.datetime.now(datetime.timezone.utc)
    load_before = load()

    scratch = options.report_only or tempfile.mkdtemp(prefix="zumbeta-bench-")
    if not options.report_only:
        measure(scratch, build, common, peers, options.accessibility_runs, max(8, options.runs))
    startup, idle_off, idle_tray, idle_on, alarm = (
        figures(scratch, name)
        for name in ("startup", "idle-off", "idle-tray", "idle-on", "alarm"))
    tone, paint, dialogs = (benchlib.read(os.path.join(scratch, name + ".log"))
                            for name in ("tone", "paint", "dialogs"))

    context = {
        "date": started.strftime("%Y-%m-%d %H:%M UTC"),
        "machine": machine(),
        "load": f"{' '.join(load_before)} before, {' '.join(load())} after",
        "build": benchlib.build_type(build),
        "source": source(build),
        "runs": options.runs,
    }
    write_results(context, startup, idle_off, idle_tray, idle_on, alarm, tone, paint, dialogs)
    write_readme_table(context, startup, idle_off, idle_tray)
    print(f"wrote {RESULTS} and the table of {README}; figures and logs in {scratch}")
    return 0


# -- RESULTS.md --------------------------------------------------------------------------------


def goal(ok):
    return "met" if ok else "**missed**"


def row(label, stats, digits, unit):
    if not stats:
        return f"| {label} | – | – | – |"
    floor = "–" if stats.get("floor") is None else f"{stats['floor']:.{digits}f} {unit}"
    return (f"| {label} | {benchlib.spread(stats, digits)} {unit} | {floor} | "
            f"{times(stats['ratio'])} |")


def times(ratio):
    return "–" if ratio is None or ratio != ratio else f"{ratio:.2f} ×"


def idle_rows(idle, mode, part=None):
    """The table rows of every program but the floor; `part` "hidden": those of the idle with
    the window hidden in the tray."""
    lines = []
    for name, entry in sorted((idle or {}).get("idle", {}).items()):
        if not name.endswith(mode) or name.startswith("floor/"):
            continue
        program = name.split("/")[0]
        if part:
            entry, program = entry.get(part, {}), f"{program}, window {part}"
        for key, label, unit, digits in (
                ("pss_kib", "PSS", "kB", 0), ("uss_kib", "USS (private)", "kB", 0),
                ("rss_kib", "RSS", "kB", 0),
                ("cpu_ms_per_min", "CPU, utime+stime", "ms/min", 0),
                ("run_ms_per_min", "CPU, schedstat", "ms/min", 1),
                ("wakeups_per_min", "wake-ups", "/min", 1)):
            if key in entry:
                lines.append(row(f"{program}: {label}", entry[key], digits, unit))
    return lines


def thread_lines(idle, mode, part=None):
    lines = []
    for name, entry in sorted((idle or {}).get("idle", {}).items()):
        if part:
            entry = entry.get(part, {"threads": {}})
        if name.endswith(mode):
            threads = ", ".join(f"{thread} {stats['median']:.1f}"
                                for thread, stats in entry["threads"].items())
            lines.append(f"- {name.split('/')[0]}: {threads}")
    return lines


def trace_lines(idle):
    lines = []
    for program, per_thread in sorted((idle or {}).get("traces", {}).items()):
        lines.append(f"- {program}:")
        for thread, entry in sorted(per_thread.items()):
            woken = ", ".join(f"{key} {value:g}" for key, value in
                              sorted(entry["woken_by"].items(), key=lambda item: -item[1]))
            calls = ", ".join(f"{key} {value:g}" for key, value in
                              sorted(entry["syscalls"].items(), key=lambda item: -item[1])[:6])
            lines.append(f"  - {thread}: woken by {woken or 'nothing'}; syscalls {calls}")
    return lines


def figure(data, *keys):
    for key in keys:
        if not data or key not in data:
            return None
        data = data[key]
    return data


def write_results(context, startup, idle_off, idle_tray, idle_on, alarm, tone, paint, dialogs):
    off, on = "accessibility off", "accessibility on"
    zumbeta_idle = figure(idle_off, "idle", f"zumbeta/{off}") or {}
    zumbeta_hidden = figure(idle_tray, "idle", f"zumbeta/{off}", "hidden") or {}
    startup_z = figure(startup, "startup_ms", f"zumbeta/{off}") or {}

    def versus(stats, digits, unit):
        """Zumbeta's median, the floor's, and their ratio."""
        if not stats:
            return "–"
        return (f"{stats['median']:.{digits}f} {unit} vs {stats.get('floor') or 0:.{digits}f} "
                f"{unit} ({times(stats['ratio'])})")

    goals = [
        ("start-up ≤ 1.0 × floor", versus(startup_z, 0, "ms"), bool(figure(startup, "met"))),
        ("PSS ≤ 1.2 × floor", versus(zumbeta_idle.get("pss_kib"), 0, "kB"),
         bool(figure(idle_off, "met", "pss"))),
        ("RSS ≤ 1.0 × floor", versus(zumbeta_idle.get("rss_kib"), 0, "kB"),
         bool(figure(idle_off, "met", "rss"))),
    ]
    lightest = figure(idle_off, "lightest_peer")
    if lightest:
        rss = figure(zumbeta_idle, "rss_kib", "median") or 0
        goals.append((f"RSS below the lightest peer's ({lightest['name']})",
                      f"{rss:.0f} kB vs {lightest['rss_kib']:.0f} kB "
                      f"({times(benchlib.ratio(rss, lightest['rss_kib']))})",
                      bool(figure(idle_off, "met", "rss_below_peers"))))

    def idle_goals(label, entry, idle, suffix=""):
        """The idle CPU and wake-up goals of `entry`, met as `idle` says."""
        return [
            (f"{label}idle CPU (utime+stime) ≤ floor",
             versus(entry.get("cpu_ms_per_min"), 0, "ms/min"),
             bool(figure(idle, "met", "cpu" + suffix))),
            (f"{label}idle CPU (schedstat, ns resolution) ≤ floor",
             versus(entry.get("run_ms_per_min"), 1, "ms/min"),
             (figure(entry, "run_ms_per_min", "ratio") or 9) <= 1.0),
            (f"{label}wake-ups ≤ 15 a minute (one per tick) + floor's",
             versus(entry.get("wakeups_per_min"), 1, "/min"),
             bool(figure(idle, "met", "wakeups" + suffix))),
        ]

    goals += idle_goals("", zumbeta_idle, idle_off)
    goals += idle_goals("window hidden in the tray: ", zumbeta_hidden, idle_tray, "_hidden")
    goals += [
        (f"alarm heard ≤ {figure(alarm, 'goal_s') or 0:g} s after the minute begins",
         f"worst {figure(alarm, 'latency_s', 'max') or 0:.3f} s", bool(figure(alarm, "met"))),
    ]
    tone_summary = [line for line in tone.splitlines()
                    if line.startswith("notes heard") or "goal" in line]
    goals += [(line.split(" median")[0].strip(), line.split("worst")[1].split("goal")[0].strip(),
               line.rstrip().endswith("met")) for line in tone_summary if "goal" in line]

    lines = [
        "# Benchmark results",
        "",
        f"Written by `bench/run_all.py` on {context['date']}.",
        "",
        f"- Machine: {context['machine']}; load average {context['load']}.",
        f"- Build: {context['build']} build of zumbeta and of the floor (bench/floor), from the "
        f"sources of commit {context['source']} or later.",
        f"- {context['runs']} counted runs of each program after a warm-up, Zumbeta and the "
        "floor started in turn; figures are median (min–max); ratios are Zumbeta's median over "
        "the floor's median from the same run.",
        "- The machine is shared with other builds and tests while these run: times and CPU "
        "figures are noisy, wake-up counts much less so. PSS shares each library page among the "
        "processes that map it, and USS counts a page no other process maps as private: both "
        "move with the other Qt programs running on the machine, so compare medians, and RSS for "
        "a figure that does not. The idle figures with accessibility "
        "off are measured alone; those with it on run beside the alarm latency, each on its own "
        "desktop.",
        "",
        "## Goals",
        "",
        "| goal | Zumbeta | |",
        "|---|---|---|",
        *[f"| {name} | {value} | {goal(ok)} |" for name, value, ok in goals],
        "",
        "## Start-up: exec to main window mapped (Xvfb, MapNotify)",
        "",
        "| program | median (min–max) | floor | ratio |",
        "|---|---|---|---|",
    ]
    for name, stats in sorted((figure(startup, "startup_ms") or {}).items()):
        if not name.startswith("floor/"):
            lines.append(row(name.replace("/", ", "), stats, 0, "ms"))
    for mode, idle in ((off, idle_off), (on, idle_on)):
        lines += [
            "",
            f"## Footprint after 20 s and idle cost over 60 s, {mode}",
            "",
            "| figure | Zumbeta median (min–max) | floor | ratio |",
            "|---|---|---|---|",
            *idle_rows(idle, mode),
            "",
            "Wake-ups (voluntary context switches) a minute, by thread (median):",
            "",
            *thread_lines(idle, mode),
        ]
    lines += [
        "",
        "## Idle cost over 60 s with the window hidden in the tray, accessibility off",
        "",
        "On a desktop with a notification area (trayer); after the figures with the window "
        "shown, Ctrl+O hides it and, 5 s later, another 60 s are measured.",
        "",
        "| figure | Zumbeta median (min–max) | floor | ratio |",
        "|---|---|---|---|",
        *idle_rows(idle_tray, off),
        *idle_rows(idle_tray, off, "hidden"),
        "",
        "Wake-ups a minute with the window hidden, by thread (median):",
        "",
        *thread_lines(idle_tray, off, "hidden"),
    ]
    lines += [
        "",
        "### Where the wake-ups come from (strace of one idle minute, accessibility off)",
        "",
        "Per minute; \"woken by\" counts what ended each poll: its timeout (a timer) or a "
        "file descriptor that became ready. strace's own attaching adds one restart_syscall per "
        "thread.",
        "",
        *trace_lines(idle_off),
        "",
        "## Alarm latency: minute start to first sound heard",
        "",
    ]
    latency = figure(alarm, "latency_s")
    if latency:
        lines.append(f"{len(latency['values'])} runs, the program's start spread evenly over "
                     f"a tick, the clock tick alone: {benchlib.spread(latency, 3, ' s')}; "
                     "each run: "
                     + ", ".join(f"{value:.3f}" for value in latency["values"]) + " s.")
    lines += ["", "## Sound fidelity (bench/tone_fidelity.py)", "", "```", tone.rstrip(), "```",
              "", "## About effect paint at 1920 × 1080 (bench/about_effect_paint)", "", "```",
              paint.rstrip(), "```", "",
              "## Opening the settings dialogs: key press to dialog mapped "
              "(bench/bench_dialog_open.py)", "", "```", dialogs.rstrip(), "```", ""]
    lines += kept_findings()
    with open(RESULTS, "w", encoding="utf-8") as file:
        file.write("\n".join(lines))


# -- README.md -----------------------------------------------------------------------------------


def readme_table(context, startup, idle_off, idle_tray):
    """The README's table: each figure of Zumbeta, the floor's and the peers' from this run."""
    off = "accessibility off"

    def cells(figures, keys, digits, unit):
        """Zumbeta's spread and ratio, the floor's median, then each peer's median; `keys` lead
        from a program's entry in `figures` to the figure."""
        zumbeta = figure(figures, f"zumbeta/{off}", *keys)
        if not zumbeta:
            return None
        floor = zumbeta.get("floor")
        peers = [figure(figures, f"{peer}/{off}", *keys, "median") for peer in PEER_COLUMNS]
        return [f"{benchlib.spread(zumbeta, digits)} {unit}, {times(zumbeta['ratio'])}",
                "–" if floor is None else f"{floor:.{digits}f} {unit}",
                *("–" if value is None else f"{value:.{digits}f} {unit}" for value in peers)]

    idle, hidden = figure(idle_off, "idle"), figure(idle_tray, "idle")
    rows = [
        ("exec to window mapped", cells(figure(startup, "startup_ms"), (), 0, "ms")),
        ("RSS after 20 s", cells(idle, ("rss_kib",), 0, "kB")),
        ("idle CPU, window shown (schedstat)", cells(idle, ("run_ms_per_min",), 1, "ms/min")),
        ("idle CPU, hidden in the tray (schedstat)",
         cells(hidden, ("hidden", "run_ms_per_min"), 1, "ms/min")),
        ("wake-ups, window shown", cells(idle, ("wakeups_per_min",), 0, "/min")),
        ("wake-ups, hidden in the tray", cells(hidden, ("hidden", "wakeups_per_min"), 0, "/min")),
    ]
    return [
        f"{TABLE_CAPTION}{context['date']} ({context['build']} builds, {context['runs']} "
        f"counted runs each, load average {context['load']}):",
        "",
        f"| figure | Zumbeta | floor | {' | '.join(PEER_COLUMNS)} |",
        "|---|---|---|---|---|",
        *(f"| {name} | {' | '.join(values)} |" for name, values in rows if values),
    ]


def write_readme_table(context, startup, idle_off, idle_tray):
    """Replaces the caption and table of the README's "Performance" section; the rest stays."""
    lines = benchlib.read(README).split("\n")
    section = lines.index(PERFORMANCE)
    start = next(number for number in range(section, len(lines))
                 if lines[number].startswith((TABLE_CAPTION, "| figure |")))
    end = next(number for number in range(start, len(lines))
               if lines[number].startswith("|")) + 1
    while end < len(lines) and lines[end].startswith("|"):
        end += 1
    lines[start:end] = readme_table(context, startup, idle_off, idle_tray)
    with open(README, "w", encoding="utf-8") as file:
        file.write("\n".join(lines))


def kept_findings():
    try:
        text = benchlib.read(RESULTS)
    except FileNotFoundError:
        return []
    position = text.find(FINDINGS)
    return text[position:].rstrip("\n").splitlines() + [""] if position >= 0 else []


if __name__ == "__main__":
    sys.exit(main())
