#!/usr/bin/env python3
"""Two builds' benchmarks in one run: the program's splash, scheduler and preview
benchmarks, its start-up and memory, the splashes' spacing and the GUI thread's
stalls on Xvfb, its wake-ups and the fitted splash, each run for both builds,
before and after in turn, so whatever load the machine has falls on both alike.

    python3 bench/compare_builds.py --before OLD/build --after NEW/build [--quick]
        [--rounds N] [--only NAME,...] [--markdown] [--log DIR]

Each build is run with its own runners: the python scripts come from the build's
source folder (CMAKE_HOME_DIRECTORY in its CMakeCache.txt), the binaries from the
build itself, so a build whose benchmarks changed with its sources still runs as
they now are. The default takes 15 to 20 minutes (the wake-ups' settling is
two fifths of it), --quick about 7; the rounds
alternate the order (before first, then after first), and with more than one the
figures are the medians of the rounds. The table gives each figure for both and
after / before. Runners' outputs are kept in the log folder to be read again.

Names for --only: splash, scheduler, preview, startup, xstalls, wakeups, fitted.
The same build given twice shows the noise floor.
"""
import argparse
import json
import os
import re
import signal
import statistics
import subprocess
import sys
import tempfile
import time


class Build:
    """A build tree and the source tree it was configured from."""

    def __init__(self, label, folder):
        self.label = label
        self.folder = os.path.abspath(folder)
        self.source = self._source()

    def _source(self):
        cache = os.path.join(self.folder, "CMakeCache.txt")
        try:
            with open(cache) as f:
                for line in f:
                    if line.startswith("CMAKE_HOME_DIRECTORY:"):
                        return line.split("=", 1)[1].strip()
        except OSError as e:
            raise SystemExit(f"{self.label}: {self.folder} is no build tree ({e})")
        raise SystemExit(f"{self.label}: {cache} names no source folder")

    def binary(self, *parts):
        return os.path.join(self.folder, *parts)

    def runner(self, *parts):
        return os.path.join(self.source, *parts)


# Google Benchmark's names carry how they were run; the figures' names do not.
RUN_SUFFIX = re.compile(r"/(iterations:\d+|manual_time|real_time|repeats:\d+)")


def parse_gbench(text):
    """{'name: counter': value} of every benchmark in Google Benchmark's JSON
    outputs (there may be several, one after another), and its errors."""
    figures, errors = {}, []
    decoder = json.JSONDecoder()
    at = 0
    while True:
        start = text.find("{", at)
        if start < 0:
            break
        try:
            doc, at = decoder.raw_decode(text, start)
        except ValueError:
            at = start + 1  # a brace in some other line of output
            continue
        if not isinstance(doc, dict) or "benchmarks" not in doc:
            continue
        for bench in doc["benchmarks"]:
            name = RUN_SUFFIX.sub("", bench.get("run_name") or bench["name"])
            if bench.get("error_occurred"):
                errors.append(f"{name}: {bench.get('error_message', 'failed')}")
                continue
            figures[f"{name}: time_{bench.get('time_unit', 'ns')}"] = bench.get("real_time")
            for key, value in bench.items():
                if key in ("real_time", "cpu_time", "iterations", "repetitions", "repetition_index",
                           "threads", "family_index", "per_family_instance_index"):
                    continue
                if isinstance(value, (int, float)) and not isinstance(value, bool):
                    figures[f"{name}: {key}"] = float(value)
    return figures, errors


NUMBER = r"([-+]?[0-9][0-9,]*\.?[0-9]*)"


def number(text):
    return float(text.replace(",", ""))


def parse_startup(text):
    figures = {}
    section = None
    label = None
    for line in text.splitlines():
        if line.startswith("start-up in ms"):
            section = "start-up"
            continue
        if line.startswith("resident size in MB"):
            section = "resident"
            continue
        if line.startswith("goals:"):
            section = "goals"
            continue
        if section == "start-up":
            m = re.match(r"^  (\S.*?)\s+median\s+" + NUMBER, line)
            if m:
                label = m.group(1).strip()
                figures[f"start-up ms, {label}"] = number(m.group(2))
        elif section == "resident":
            m = re.match(r"^  (\S.*?)\s+" + NUMBER + r"$", line)
            if m:
                figures[f"resident MB, hidden, {m.group(1).strip()}"] = number(m.group(2))
        elif section == "goals":
            for pattern, name in (
                    (r"empty list " + NUMBER + " x minimal", "start-up, empty list / minimal"),
                    (r"([0-9,]+) entries " + NUMBER + " ms over the empty list", None),
                    (r"slope " + NUMBER + " us per entry", "start-up growth, us per entry"),
                    (r"hidden, " + NUMBER + " bytes per entry from", "resident bytes per entry"),
                    (r"hidden, " + NUMBER + " bytes per entry over the empty list",
                     "resident bytes per entry over the empty list")):
                m = re.search(pattern, line)
                if not m:
                    continue
                if name is None:
                    figures[f"start-up ms, {m.group(1)} entries over the empty list"] = number(m.group(2))
                else:
                    figures[name] = number(m.group(1))
                break
    return figures, []


def parse_xstalls(text):
    figures = {}
    name = None
    for line in text.splitlines():
        m = re.match(r"^  (\S.*?)\s+ping p50\s+" + NUMBER + r"\s+p99\s+" + NUMBER + r"\s+longest\s+" + NUMBER,
                     line)
        if m:
            name = m.group(1).strip()
            for what, value in zip(("p50", "p99", "longest"), m.groups()[1:]):
                figures[f"{name}: ping {what} ms"] = number(value)
            continue
        m = re.match(r"^\s+spacing error p50\s+" + NUMBER + r"\s+p99\s+" + NUMBER + r"\s+worst\s+" + NUMBER, line)
        if m and name:
            for what, value in zip(("p50", "p99", "worst"), m.groups()):
                figures[f"{name}: spacing error {what} ms"] = number(value)
    return figures, []


def parse_wakeups(text):
    """Wake-ups a minute of each state, and the program's over the minimal one's,
    worked out from the counts (a smoke run prints no comparison of its own)."""
    m = re.search(r"context switches over " + NUMBER + " s", text)
    if not m:
        return {}, []
    seconds = number(m.group(1))
    counts = {}
    for line in text.splitlines():
        m = re.match(r"^  ((?:minimal|program), \w+)\s+(\d+)\s+\(", line)
        if m:
            counts[m.group(1)] = int(m.group(2))
    figures = {f"{name}, a minute": n * 60 / seconds for name, n in counts.items()}
    for state in ("hidden", "shown", "paused", "quiet"):
        minimal = counts.get("minimal, shown" if state == "shown" else "minimal, hidden")
        program = counts.get(f"program, {state}")
        if minimal is not None and program is not None:
            figures[f"{state}: over the minimal, a minute"] = (program - minimal) * 60 / seconds
    return figures, []


class Part:
    """One process of a benchmark: its own options, and how long it may take
    before it is taken for hung and stopped."""

    def __init__(self, options, timeout):
        self.options, self.timeout = options, timeout


class Benchmark:
    """How to run one benchmark for a build, in one or more processes, and which
    figures to show: shown holds prefixes of the main ones (all of them with --all).
    A benchmark binary runs in parts where one family may hang, so that the others'
    figures are still taken."""

    def __init__(self, name, command, parse, shown, quick, full, env=None, offscreen=False):
        self.name, self.command, self.parse, self.shown = name, command, parse, shown
        self.parts = {"quick": quick, "full": full}
        self.env = env or {}
        self.offscreen = offscreen


def gbench(*path):
    return lambda build, options: [build.binary(*path), "--benchmark_format=json"] + options


def runner(*path):
    return lambda build, options: [sys.executable, "-B", build.runner(*path), "--build", build.folder] + options


def only(pattern, timeout):
    return Part([f"--benchmark_filter={pattern}"], timeout)


BENCHMARKS = [
    Benchmark("splash", gbench("bench", "app", "bench_splash"), parse_gbench,
              ["BM_SplashLifetime/100: p99", "BM_SplashLifetime/100: median", "BM_SplashLifetime/500: p99",
               "BM_PollingLifetime/100: p99", "BM_SplashWakeups5s: wakeup", "BM_PollingWakeups5s: wakeup"],
              quick=[only("BM_SplashLifetime/100|BM_PollingLifetime/100|BM_SplashWakeups", 120)],
              full=[only("BM_SplashLifetime|BM_PollingLifetime/100|Wakeups", 240)], offscreen=True),
    # A family that never sees the splashes it counts waits for them with no end,
    # so each family runs in a process of its own, stopped at its time limit; the
    # others' figures are still taken. Each process makes the pictures anew (4 s).
    Benchmark("scheduler", gbench("bench", "app", "bench_scheduler"), parse_gbench,
              ["BM_Responsiveness/worker/png100mp/with_splashes: max_stall",
               "BM_Responsiveness/worker/jpeg12mp/with_splashes: max_stall",
               "BM_Responsiveness/sync_baseline/png100mp/with_splashes: max_stall",
               "BM_Onset/worker/jpeg12mp: spacing_err", "BM_Onset/worker/jpeg12mp: onset_p99",
               "BM_Resident/worker/paused: wakeup", "BM_Resident/worker/period10s: wakeup"],
              quick=[only("BM_Responsiveness/worker/png100mp/with_splashes", 40),
                     only("BM_Onset/worker/jpeg12mp", 40),
                     only("BM_Responsiveness/sync_baseline/png100mp/with_splashes", 60)],
              # BM_OnsetSpacing's hundred spacings (100 s a build) are left out: the
              # spacing at a 1 s period is taken by Onset here and by xstalls on X.
              full=[only("BM_Responsiveness/worker/", 60), only("BM_Responsiveness/sync_baseline/", 120),
                    only("BM_Onset/worker/", 45), only("BM_Resident/worker/", 90)],
              # The idle runs last a minute each unless told.
              env={"HALVORIX_BENCH_RESIDENT_S": "10"}, offscreen=True),
    Benchmark("preview", gbench("bench", "app", "bench_preview"), parse_gbench,
              ["BM_PreviewJpeg12: median", "BM_PreviewJpeg12: raw_reduced", "BM_PreviewPng40: median",
               "BM_PreviewPng40: raw_reduced", "BM_PreviewJpeg12Thumbnail: median",
               "BM_PreviewJpeg12Thumbnail: p99", "BM_PreviewJpeg12Thumbnail: thumbnail_read"],
              quick=[only("BM_PreviewJpeg12", 180)], full=[Part([], 300)], offscreen=True),
    Benchmark("startup", runner("bench", "app", "startup", "run_startup.py"), parse_startup,
              ["start-up ms", "start-up, empty", "start-up growth", "resident"],
              quick=[Part(["--repeat", "1"], 300)], full=[Part(["--repeat", "3"], 400)]),
    Benchmark("xstalls", runner("bench", "app", "xstalls", "run_xstalls.py"), parse_xstalls,
              ["idle: ping", "12 MP JPEG: spacing", "60 MP JPEG: spacing", "100 MP JPEG: spacing",
               "100 MP JPEG: ping longest"],
              quick=[Part(["--seconds", "8", "--sizes", "12"], 180)], full=[Part(["--seconds", "15"], 400)]),
    Benchmark("wakeups", runner("bench", "app", "wakeups", "run_wakeups.py"), parse_wakeups,
              ["hidden", "shown", "paused", "quiet", "minimal, hidden", "minimal, shown"],
              # The smoke run measures 2 s after half a second: a rough figure, but the
              # settled one waits 35 s before each of its six measurements.
              quick=[Part(["--smoke"], 180)], full=[Part(["--seconds", "5"], 600)]),
    Benchmark("fitted", lambda build, options: runner("bench", "app", "run_fitted.py")(build, options)
              + ["--", "--benchmark_format=json"], parse_gbench,
              ["BM_FittedSplashJpeg12: median", "BM_FittedSplashJpeg12: raw_scaled",
               "BM_FittedSplashJpeg60: median", "BM_FittedSplashJpeg60: raw_scaled",
               "BM_FittedSplashHeic12: median", "BM_FittedSplashHeic12: lib",
               "BM_FittedSplashAvif12: median", "BM_FittedSplashAvif12: lib",
               "BM_FittedSplashWebP12: median", "BM_FittedSplashWebP12: lib",
               "BM_FittedSplashJxl12: median", "BM_FittedSplashJxl12: lib",
               "BM_SplashPeakMemoryJpeg60: peak_above_idle", "BM_ViewerPeakMemoryJpeg60: peak_above_idle"],
              quick=[Part([], 300)], full=[Part([], 300)]),
]


def finish(proc, timeout):
    """The process's output, and whether it ended by itself within timeout. A hung
    one is interrupted first, so a runner closes its X server and folders, and
    killed if it still does not end."""
    try:
        return proc.communicate(timeout=timeout) + (True,)
    except subprocess.TimeoutExpired:
        pass
    for sig, wait in ((signal.SIGINT, 30), (signal.SIGKILL, None)):
        try:
            os.killpg(proc.pid, sig)
        except ProcessLookupError:
            pass
        try:
            return proc.communicate(timeout=wait) + (False,)
        except subprocess.TimeoutExpired:
            continue
    raise AssertionError("unreachable")


def run_once(bench, build, mode, log_dir, round_no, timeout_scale):
    """The benchmark's figures for the build, its errors, and how long it took."""
    env = dict(os.environ, **bench.env)
    if bench.offscreen:
        env["QT_QPA_PLATFORM"] = "offscreen"
    figures, errors = {}, []
    start = time.monotonic()
    for n, part in enumerate(bench.parts[mode]):
        argv = bench.command(build, part.options)
        log = os.path.join(log_dir, f"{bench.name}-{build.label}-{round_no + 1}-{n + 1}.log")
        limit = part.timeout * timeout_scale
        began = time.monotonic()
        try:
            # A session of its own, so a hung one is stopped with whatever it started.
            proc = subprocess.Popen(argv, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                    cwd=build.folder, start_new_session=True)
            out, err, ended = finish(proc, limit)
            code = proc.returncode
        except OSError as e:
            out, err, ended, code = "", str(e), True, -1
        with open(log, "w") as f:
            f.write(f"$ {' '.join(argv)}\n# exit {code} after {time.monotonic() - began:.0f} s\n"
                    f"{out}\n# stderr\n{err}")
        got, failed = bench.parse(out)
        figures.update(got)
        errors += failed
        if not ended:
            errors.append(f"{' '.join(part.options) or 'run'} stopped after {limit:.0f} s without ending (see {log})")
        elif code != 0:
            errors.append(f"exit code {code} (see {log})")
        elif not got:
            errors.append(f"no figures (see {log})")
    return figures, errors, time.monotonic() - start


def shown(bench, figure, every):
    return every or any(figure.startswith(prefix) for prefix in bench.shown)


def ratio(before, after):
    if before is None or after is None:
        return "-"
    if before == 0:
        return "1.00" if after == 0 else "-"
    return f"{after / before:.2f}"


def cell(value):
    if value is None:
        return "-"
    return f"{value:.3g}" if abs(value) < 100 else f"{value:.0f}"


def table(rows, markdown):
    header = ("benchmark", "figure", "before", "after", "ratio")
    if markdown:
        lines = ["| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
        lines += ["| " + " | ".join(row) + " |" for row in rows]
        return "\n".join(lines)
    widths = [max(len(r[i]) for r in [header] + rows) for i in range(len(header))]
    align = ["<", "<", ">", ">", ">"]
    fmt = "  ".join(f"{{:{a}{w}}}" for a, w in zip(align, widths))
    return "\n".join([fmt.format(*header), fmt.format(*("-" * w for w in widths))]
                     + [fmt.format(*row) for row in rows])


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--before", required=True, help="the build tree before the change")
    parser.add_argument("--after", required=True, help="the build tree after the change")
    parser.add_argument("--quick", action="store_true", help="short runs: a few minutes in all")
    parser.add_argument("--rounds", type=int, help="rounds of every benchmark (default 1; --quick 1)")
    parser.add_argument("--only", help="comma-separated benchmarks to run (default: all)")
    parser.add_argument("--all", action="store_true", help="every figure, not only the main ones")
    parser.add_argument("--markdown", action="store_true", help="the table in Markdown")
    parser.add_argument("--log", help="folder for the runners' outputs (default: a new temporary one)")
    parser.add_argument("--timeout-scale", type=float, default=1.0,
                        help="times each part's time limit, for a slow machine (default 1)")
    args = parser.parse_args()

    builds = [Build("before", args.before), Build("after", args.after)]
    mode = "quick" if args.quick else "full"
    rounds = args.rounds or 1
    benches = BENCHMARKS
    if args.only:
        wanted = args.only.split(",")
        unknown = set(wanted) - {b.name for b in BENCHMARKS}
        if unknown:
            raise SystemExit(f"unknown benchmarks: {', '.join(sorted(unknown))}")
        benches = [b for b in BENCHMARKS if b.name in wanted]
    missing = sorted({path for build in builds for bench in benches for part in bench.parts[mode]
                      for path in bench.command(build, part.options)[:3]
                      if path.startswith("/") and not os.path.exists(path)})
    if missing:
        raise SystemExit("missing from the builds:\n  " + "\n  ".join(missing))
    log_dir = args.log or tempfile.mkdtemp(prefix="halvorix-compare-")
    os.makedirs(log_dir, exist_ok=True)

    for build in builds:
        print(f"{build.label}: {build.folder} (sources {build.source})", flush=True)
    print(f"{mode} mode, {rounds} round(s); runners' outputs in {log_dir}", flush=True)
    got = {(b.name, build.label): [] for b in benches for build in builds}
    problems = []
    started = time.monotonic()
    for round_no in range(rounds):
        # Before first in even rounds, after first in odd ones.
        order = builds if round_no % 2 == 0 else builds[::-1]
        for bench in benches:
            for build in order:
                figures, errors, took = run_once(bench, build, mode, log_dir, round_no, args.timeout_scale)
                got[(bench.name, build.label)].append(figures)
                problems += [f"{bench.name}, {build.label}, round {round_no + 1}: {e}" for e in errors]
                print(f"  round {round_no + 1}: {bench.name:9} {build.label:6} {took:5.0f} s"
                      + ("  (" + "; ".join(errors) + ")" if errors else ""), flush=True)

    rows = []
    for bench in benches:
        names = []
        for build in builds:
            for figures in got[(bench.name, build.label)]:
                names += [n for n in figures if n not in names and shown(bench, n, args.all)]
        if not args.all:  # in the order the main figures are listed
            names.sort(key=lambda n: next(i for i, p in enumerate(bench.shown) if n.startswith(p)))
        for name in names:
            values = []
            for build in builds:
                seen = [f[name] for f in got[(bench.name, build.label)] if f.get(name) is not None]
                values.append(statistics.median(seen) if seen else None)
            rows.append((bench.name, name, cell(values[0]), cell(values[1]), ratio(*values)))
        # A main figure neither build gave (a part stopped, a benchmark renamed) is
        # shown as missing rather than left out.
        rows += [(bench.name, f"{prefix}... (not taken)", "-", "-", "-") for prefix in bench.shown
                 if not any(n.startswith(prefix) for n in names)]
    print(f"\n{mode} mode, {rounds} round(s), {(time.monotonic() - started) / 60:.1f} min; "
          + ("medians of the rounds; " if rounds > 1 else "")
          + "ratio = after / before; times in ms unless named")
    print(table(rows, args.markdown))
    if problems:
        print("\nproblems:")
        for p in problems:
            print("  " + p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
