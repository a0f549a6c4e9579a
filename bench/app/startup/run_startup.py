#!/usr/bin/env python3
"""Start-up and memory of the built program against a minimal Qt program that
shows a tray icon and a window (minimal_tray), measured in the same run on a real
X server (Xvfb with icewm's tray, no compositor).

Re-run after a build, from the source tree:

    python3 bench/app/startup/run_startup.py [--build build] [--halvorix PATH]
        [--baseline PATH] [--repeat 9] [--million]
    taskset -c 0,1 python3 bench/app/startup/run_startup.py ...   # on 2 cores

  start-up   exec to the tray icon shown (embedded and painted) and the window
             painted, the later of the two; for the minimal program, and for the
             program with 0, 1,000, 10,000 and 100,000 twelve-megapixel pictures
             in its images.lst. The slope is the least-squares growth per entry.
             Goals: empty list <= 1.5 x minimal; 100,000 entries <= empty list
             + 300 ms (15 cores); slope <= 10 us per entry (2 cores).
  memory     resident size of the hidden program (its autostart entry present)
             with an empty list, 10,000 and 100,000 entries. Per entry: the
             growth from 10,000 to 100,000 entries over the 90,000 more, against
             the list's mean path length (goal: <= path + 64 bytes). Both lists
             splash, so what any non-empty list costs once (the splash's decode,
             the loading threads' heaps) is not counted per entry; the growth
             over the empty list, which holds it, is shown beside.
  --million  the program with 1,000,000 entries: exec to its window painted, and
             its peak resident size against what it keeps once loaded (both over
             the empty list's). Goals: <= 3 s; peak growth <= 2 x kept growth.
  --baseline another build of the program, measured in the same runs (before
             and after a change).

Each program runs as a copy in a temporary folder with its images.lst beside it
and fresh XDG folders, so nothing of the user's is read or written; the pictures
are hard links to a few generated ones. Runs are interleaved; medians are given.
--smoke makes one repetition with small lists and only checks that every figure
could be taken (no goal is checked): the ctest of this runner.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))
import harness  # noqa: E402


def probe(tools, argv, env, settle=0.0, timeout=15):
    """{'TRAY': ms, 'WINDOW': ms, 'RSS': kB, 'PEAK': kB}, None where not seen."""
    out = subprocess.run([os.path.join(tools, "startup_probe"), "--timeout", str(timeout), "--grace", "0.5",
                          "--settle", str(settle), "--"] + argv,
                         env=env, capture_output=True, text=True, timeout=timeout + 60)
    got = {"TRAY": None, "WINDOW": None, "RSS": None, "PEAK": None}
    for line in out.stdout.splitlines():
        key, _, value = line.partition(" ")
        if key in got and value != "none":
            got[key] = float(value)
    return got


def started(got):
    """Exec to both shown; to whichever was shown when the other never came."""
    shown = [v for v in (got["TRAY"], got["WINDOW"]) if v is not None]
    return max(shown) if shown else None


class Install:
    """A copy of the program in a folder of its own, its list beside it, and XDG
    folders of its own (with the autostart entry when it should start hidden)."""

    def __init__(self, root, name, program, list_text, desk, autostart=False):
        self.folder = os.path.join(root, name)
        os.makedirs(self.folder)
        self.program = os.path.join(self.folder, os.path.basename(program))
        shutil.copy2(program, self.program)
        with open(os.path.join(self.folder, "images.lst"), "w", newline="") as f:
            f.write(list_text)
        self.env = dict(desk.env)
        self.env["XDG_CONFIG_HOME"] = os.path.join(self.folder, "config")
        self.env["XDG_DATA_HOME"] = os.path.join(self.folder, "data")
        os.makedirs(os.path.join(self.env["XDG_CONFIG_HOME"], "autostart"))
        if autostart:
            with open(os.path.join(self.env["XDG_CONFIG_HOME"], "autostart", "Vizirodu.desktop"), "w") as f:
                f.write(f"[Desktop Entry]\nType=Application\nName=Halvorix\nExec={self.program}\n")


def picture_list(tools, pictures, count):
    if count == 0:
        return ""
    path = os.path.join(pictures, f"list-{count}")
    subprocess.run([os.path.join(tools, "startup_pictures"), pictures, str(count), path], check=True)
    with open(path, newline="") as f:
        return f.read()


def mean_path_length(text):
    lines = [line for line in text.split("\r\n") if line]
    return statistics.mean(len(line.split("\t")[0].encode()) for line in lines) if lines else 0


def median(values):
    good = [v for v in values if v is not None]
    return statistics.median(good) if good else None


def describe(values):
    good = [v for v in values if v is not None]
    if not good:
        return "never shown"
    missing = len(values) - len(good)
    return (f"median {statistics.median(good):7.1f}  min {min(good):7.1f}  max {max(good):7.1f}"
            + (f"  ({missing} runs without it)" if missing else ""))


def slope(points):
    """Least-squares growth of ms per entry over (entries, ms) points, in us."""
    points = [(n, ms) for n, ms in points if ms is not None]
    if len(points) < 2:
        return None
    mn = statistics.mean(n for n, _ in points)
    mm = statistics.mean(ms for _, ms in points)
    den = sum((n - mn) ** 2 for n, _ in points)
    return 1000 * sum((n - mn) * (ms - mm) for n, ms in points) / den if den else None


def verdict(ok):
    return "met" if ok else "NOT met"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(SOURCE, "build"))
    parser.add_argument("--halvorix", help="the program to measure (default BUILD/app/halvorix)")
    parser.add_argument("--baseline", help="another build of the program, measured alongside")
    parser.add_argument("--repeat", type=int, default=9)
    parser.add_argument("--million", action="store_true")
    parser.add_argument("--smoke", action="store_true")
    args = parser.parse_args()
    tools = os.path.join(args.build, "bench", "app", "startup")
    programs = {"program": os.path.abspath(args.halvorix or os.path.join(args.build, "app", "halvorix"))}
    if args.baseline:
        programs["baseline"] = os.path.abspath(args.baseline)
    minimal = os.path.join(tools, "minimal_tray")
    repeat, sizes = (1, [0, 20, 50]) if args.smoke else (args.repeat, [0, 1000, 10000, 100000])
    largest = sizes[-1]
    cores = len(os.sched_getaffinity(0))

    work = tempfile.mkdtemp(prefix="halvorix-startup-")
    try:
        pictures = os.path.join(work, "pictures")
        os.makedirs(pictures)
        lists = {n: picture_list(tools, pictures, n) for n in sizes}
        path_length = mean_path_length(lists[largest])
        with harness.Desktop(compositor=False) as desk:
            runs = {("minimal", 0): ([minimal], desk.env)}
            hidden = {}
            for name, program in programs.items():
                for n in sizes:
                    inst = Install(work, f"{name}-{n}", program, lists[n], desk)
                    runs[(name, n)] = ([inst.program], inst.env)
                for n in (0, sizes[-2], largest):
                    inst = Install(work, f"{name}-hidden-{n}", program, lists[n], desk, autostart=True)
                    hidden[(name, n)] = ([inst.program], inst.env)
            for argv, env in runs.values():  # warm the caches; not counted
                probe(tools, argv, env)
            got = {key: [] for key in runs}
            for _ in range(repeat):
                for key, (argv, env) in runs.items():
                    got[key].append(probe(tools, argv, env))
            memory = {("minimal", 0): []}
            memory.update({key: [] for key in hidden})
            hidden_showed_window = False
            for _ in range(1 if args.smoke else 3):
                memory[("minimal", 0)].append(probe(tools, [minimal, "--hidden"], desk.env, settle=2)["RSS"])
                for key, (argv, env) in hidden.items():
                    seen = probe(tools, argv, env, settle=2)
                    memory[key].append(seen["RSS"])
                    hidden_showed_window |= seen["WINDOW"] is not None
            million = {}
            if args.million and not args.smoke:
                text = picture_list(tools, pictures, 1000000)
                for name, program in programs.items():
                    inst = Install(work, f"{name}-million", program, text, desk)
                    empty_argv, empty_env = runs[(name, 0)]
                    million[name] = {"million": probe(tools, [inst.program], inst.env, settle=3, timeout=300),
                                     "empty": probe(tools, empty_argv, empty_env, settle=3)}
    finally:
        shutil.rmtree(work, ignore_errors=True)

    print(f"cores: {cores}")
    for name, program in programs.items():
        print(f"{name}: {program}")
    print(f"start-up in ms, exec to tray icon and window shown, {repeat} runs each:")
    medians = {}
    for key, results in got.items():
        name, n = key
        label = "minimal Qt program" if name == "minimal" else f"{name}, {n:,} entries"
        medians[key] = median([started(r) for r in results])
        print(f"  {label:34} {describe([started(r) for r in results])}")
        for what in ("TRAY", "WINDOW"):
            print(f"    {what.lower():6} {describe([r[what] for r in results])}")
    rss = {key: median(values) for key, values in memory.items()}
    print(f"resident size in MB, hidden, median of {len(memory[('minimal', 0)])}:")
    for (name, n), kb in rss.items():
        label = "minimal Qt program, icon only" if name == "minimal" else f"{name}, {n:,} entries"
        print(f"  {label:34} " + (f"{kb / 1024:7.1f}" if kb else "not measured"))
    if all(r["TRAY"] is None for key, rs in got.items() if key[0] != "minimal" for r in rs):
        print("note: the program showed no tray icon; its start-up is that of its window alone")
    if hidden_showed_window:
        print("note: the program showed its window although its autostart entry was there")

    if args.smoke:
        complete = (all(r["TRAY"] is not None and r["WINDOW"] is not None for r in got[("minimal", 0)])
                    and all(started(r) is not None for key, rs in got.items() for r in rs)
                    and None not in rss.values())
        print("smoke run:", "every figure taken" if complete else "some figures missing")
        return 0 if complete else 1

    print("goals:")
    for name in programs:
        print(f"  {name}:")
        empty, most = medians[(name, 0)], medians[(name, largest)]
        if empty and medians[("minimal", 0)]:
            ratio = empty / medians[("minimal", 0)]
            print(f"    empty list {ratio:.2f} x minimal (goal <= 1.5): {verdict(ratio <= 1.5)}")
        if empty and most:
            print(f"    {largest:,} entries {most - empty:+.1f} ms over the empty list "
                  f"(goal <= 300 on 15 cores; {cores} here): {verdict(most - empty <= 300)}")
        per_entry = slope([(n, medians[(name, n)]) for n in sizes])
        if per_entry is not None:
            print(f"    slope {per_entry:.2f} us per entry (goal <= 10 on 2 cores; {cores} here): "
                  f"{verdict(per_entry <= 10)}")
        smaller = sizes[-2]
        if rss.get((name, smaller)) and rss.get((name, largest)):
            grow = (rss[(name, largest)] - rss[(name, smaller)]) * 1024 / (largest - smaller)
            print(f"    hidden, {grow:.0f} bytes per entry from {smaller:,} to {largest:,} entries, with paths "
                  f"of {path_length:.0f} bytes (goal <= path + 64): {verdict(grow <= path_length + 64)}")
        if rss.get((name, 0)) and rss.get((name, largest)):
            over = (rss[(name, largest)] - rss[(name, 0)]) * 1024 / largest
            print(f"    hidden, {over:.0f} bytes per entry over the empty list, with what any list costs once")
        if name in million:
            m, e = million[name]["million"], million[name]["empty"]
            window = m["WINDOW"]
            print(f"    1,000,000 entries: window painted after "
                  + (f"{window / 1000:.2f} s (goal <= 3): {verdict(window <= 3000)}" if window else "never"))
            if m["RSS"] and m["PEAK"] and e["RSS"]:
                kept, peak = m["RSS"] - e["RSS"], m["PEAK"] - e["RSS"]
                print(f"    1,000,000 entries: {kept / 1024:.0f} MB kept, {peak / 1024:.0f} MB at the peak "
                      f"({peak / kept:.2f} x; goal <= 2): {verdict(peak <= 2 * kept)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
