#!/usr/bin/env python3
"""Start-up and memory of the built program against a minimal Qt program that
shows a tray icon and a window (minimal_tray), measured in the same run on a real
X server (Xvfb with icewm's tray, no compositor).

Re-run after a build, from the source tree:

    python3 bench/app/startup/run_startup.py [--build build] [--halvorix PATH] [--repeat 15]

  start-up   exec to the tray icon shown (embedded and painted) and the window
             painted, the later of the two; for the minimal program, the program
             with an empty images.lst and with 1,000 twelve-megapixel pictures in it.
             Goals: empty list <= 1.5 x minimal; 1,000 pictures <= empty list + 100 ms.
  memory     resident size of the hidden program (its autostart entry present) with
             10,000 entries in its list, against the minimal program with only its
             icon shown. Goal: <= minimal + 10 MB.

Each program runs as a copy in a temporary folder with its images.lst beside it
and fresh XDG folders, so nothing of the user's is read or written; the pictures
are hard links to four generated ones. Runs are interleaved; medians are given.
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


def probe(desk, tools, argv, env, settle=0.0):
    """{'TRAY': ms or None, 'WINDOW': ms or None, 'RSS': kB} of one start."""
    out = subprocess.run([os.path.join(tools, "startup_probe"), "--timeout", "15", "--grace", "0.5",
                          "--settle", str(settle), "--"] + argv,
                         env=env, capture_output=True, text=True, timeout=60)
    got = {"TRAY": None, "WINDOW": None, "RSS": None}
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
    path = os.path.join(pictures, f"list-{count}")
    subprocess.run([os.path.join(tools, "startup_pictures"), pictures, str(count), path], check=True)
    with open(path, newline="") as f:
        return f.read()


def describe(values):
    good = [v for v in values if v is not None]
    if not good:
        return "never shown", None
    m = statistics.median(good)
    missing = len(values) - len(good)
    return (f"median {m:7.1f}  min {min(good):7.1f}  max {max(good):7.1f}"
            + (f"  ({missing} runs without it)" if missing else "")), m


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(SOURCE, "build"))
    parser.add_argument("--halvorix", help="the program to measure (default BUILD/app/halvorix)")
    parser.add_argument("--repeat", type=int, default=15)
    parser.add_argument("--smoke", action="store_true")
    args = parser.parse_args()
    tools = os.path.join(args.build, "bench", "app", "startup")
    program = os.path.abspath(args.halvorix or os.path.join(args.build, "app", "halvorix"))
    minimal = os.path.join(tools, "minimal_tray")
    repeat, few, many = (1, 20, 50) if args.smoke else (args.repeat, 1000, 10000)

    work = tempfile.mkdtemp(prefix="halvorix-startup-")
    try:
        pictures = os.path.join(work, "pictures")
        os.makedirs(pictures)
        lists = {n: picture_list(tools, pictures, n) for n in (few, many)}
        with harness.Desktop(compositor=False) as desk:
            empty = Install(work, "empty", program, "", desk)
            full = Install(work, "full", program, lists[few], desk)
            hidden = Install(work, "hidden", program, lists[many], desk, autostart=True)
            runs = {"minimal": ([minimal], desk.env), "empty": ([empty.program], empty.env),
                    "full": ([full.program], full.env)}
            for argv, env in runs.values():  # warm the caches; not counted
                probe(desk, tools, argv, env)
            got = {name: [] for name in runs}
            for _ in range(repeat):
                for name, (argv, env) in runs.items():
                    got[name].append(probe(desk, tools, argv, env))
            memory = {"minimal": [], "hidden": []}
            hidden_showed_window = False
            for _ in range(1 if args.smoke else 3):
                memory["minimal"].append(probe(desk, tools, [minimal, "--hidden"], desk.env, settle=2)["RSS"])
                seen = probe(desk, tools, [hidden.program], hidden.env, settle=2)
                memory["hidden"].append(seen["RSS"])
                hidden_showed_window |= seen["WINDOW"] is not None
    finally:
        shutil.rmtree(work, ignore_errors=True)

    print(f"program: {program}")
    print(f"start-up in ms, exec to tray icon and window shown, {repeat} runs each:")
    medians = {}
    labels = {"minimal": "minimal Qt program", "empty": "empty list",
              "full": f"{few} twelve-megapixel pictures"}
    for name, results in got.items():
        text, medians[name] = describe([started(r) for r in results])
        print(f"  {labels[name]:32} {text}")
        for what in ("TRAY", "WINDOW"):
            part, _ = describe([r[what] for r in results])
            print(f"    {what.lower():6} {part}")
    rss = {k: statistics.median(v) if None not in v else None for k, v in memory.items()}
    print(f"resident size in MB, hidden, median of {len(memory['minimal'])}:")
    for name, label in (("minimal", "minimal Qt program, icon only"),
                        ("hidden", f"the program with {many} entries")):
        print(f"  {label:32} " + (f"{rss[name] / 1024:7.1f}" if rss[name] else "not measured"))
    if all(r["TRAY"] is None for r in got["empty"] + got["full"]):
        print("note: the program showed no tray icon; its start-up is that of its window alone")
    if hidden_showed_window:
        print("note: the program showed its window although its autostart entry was there")

    if args.smoke:
        # The minimal program shows both; the program at least one of them.
        complete = (all(r["TRAY"] is not None and r["WINDOW"] is not None for r in got["minimal"])
                    and all(started(r) is not None for r in got["empty"] + got["full"])
                    and None not in rss.values())
        print("smoke run:", "every figure taken" if complete else "some figures missing")
        return 0 if complete else 1
    print("goals:")
    if None not in medians.values():
        ratio = medians["empty"] / medians["minimal"]
        extra = medians["full"] - medians["empty"]
        print(f"  empty list {ratio:.2f} x minimal (goal <= 1.5): {'met' if ratio <= 1.5 else 'NOT met'}")
        print(f"  {few} pictures {extra:+.1f} ms over the empty list (goal <= 100): "
              f"{'met' if extra <= 100 else 'NOT met'}")
    if None not in rss.values():
        extra = (rss["hidden"] - rss["minimal"]) / 1024
        print(f"  memory {extra:+.1f} MB over minimal (goal <= 10): {'met' if extra <= 10 else 'NOT met'}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
