#!/usr/bin/env python3
"""The hidden program splashing on a real X server (Xvfb with icewm, 1920x1080),
watched from outside by xprobe: how long its GUI thread takes to answer a ping
(its longest stall) and when each splash window is mapped (the spacing of the
scheduled splashes against the period).

    python3 bench/app/xstalls/run_xstalls.py [--build build] [--seconds 20] [--sizes 12,60]

  idle       "Do not splash": the ping's round trip when nothing happens (baseline)
  N MP JPEG  splashing a list of N-megapixel JPEGs every second for 100 ms

For each: the ping's p50, p99 and longest round trip in ms; for the splashing
runs, the error of each splash's start against one second after the one before
(p50, p99, worst, in ms). Goals: longest stall <= 20 ms with 100 MP pictures;
spacing error p99 <= 2 ms for 12 and 60 MP.
A run of S seconds gives S - 3 spacings, so a p99 below the worst needs more
than 100 s. --sizes picks some of the picture sizes (12, 60, 100).
--smoke runs 3 s with small pictures and only checks that every figure is taken.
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
sys.path.insert(0, os.path.join(SOURCE, "bench", "app", "startup"))
import harness  # noqa: E402
from run_startup import Install  # noqa: E402

SIZES = {12: (4000, 3000), 60: (9487, 6325), 100: (12000, 8400)}


def write_settings(install, period):
    harness.write_settings(install.env, {"period": period, "time": 100, "position": 1, "alpha": 255,
                                         "sortOrder": 4})


def icon_window(desk, pid):
    """The program's tray icon window: Qt answers its pings on the GUI thread like
    any other window's (the settings window of a hidden start is never made)."""
    def find():
        out = desk.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], check=False)
        for wid in (int(w) for w in out.split()):
            info = desk.window_info(wid)
            if info and info["width"] <= 48 and info["width"] == info["height"]:
                return wid
        return None
    found = []
    desk.wait_for(lambda: found.append(find()) or found[-1], "the tray icon", timeout=30)
    return found[-1]


def watch(desk, tools, install, seconds):
    """xprobe's lines for a run of the program."""
    app = desk.start([install.program], env=install.env, name="halvorix")
    try:
        wid = icon_window(desk, app.pid)
        out = subprocess.run([os.path.join(tools, "xprobe"), str(wid), str(seconds)], env=desk.env,
                             capture_output=True, text=True, timeout=seconds + 60, check=True).stdout
    finally:
        desk.end(app)
    maps = [float(l.split()[1]) for l in out.splitlines() if l.startswith("MAP ")]
    pings = {k: float(v) for k, v in (l.split() for l in out.splitlines() if l.startswith("PING"))}
    return maps, pings


def quantile(values, q):
    values = sorted(values)
    return values[min(len(values) - 1, int(q * len(values)))] if values else None


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(SOURCE, "build"))
    parser.add_argument("--halvorix", help="the program to measure (default BUILD/app/halvorix)")
    parser.add_argument("--seconds", type=float, default=20)
    parser.add_argument("--sizes", help="the megapixel sizes to splash, comma-separated (default: all)")
    parser.add_argument("--smoke", action="store_true")
    args = parser.parse_args()
    program = os.path.abspath(args.halvorix or os.path.join(args.build, "app", "halvorix"))
    tools = os.path.join(args.build, "bench", "app", "xstalls")
    pictures_tool = os.path.join(args.build, "bench", "app", "startup", "startup_pictures")
    seconds = 3 if args.smoke else args.seconds
    sizes = {1: (1200, 900)} if args.smoke else SIZES
    if args.sizes and not args.smoke:
        sizes = {mp: SIZES[mp] for mp in (int(v) for v in args.sizes.split(","))}

    work = tempfile.mkdtemp(prefix="halvorix-xstalls-")
    results = {}
    try:
        lists = {}
        for mp, (w, h) in sizes.items():
            names = []
            for i in range(3):  # three files, so no decode is served from a cache of the last
                path = os.path.join(work, f"p{mp}-{i}.jpg")
                subprocess.run([pictures_tool, "--one", path, str(w), str(h)], check=True)
                names.append(f"{path}\t{w}x{h}\t{os.path.getsize(path)}\r\n")
            lists[mp] = "".join(names)
        with harness.Desktop(width=1920, height=1080, compositor=False) as desk:
            idle = Install(work, "idle", program, lists[next(iter(sizes))], desk, autostart=True)
            write_settings(idle, 0)
            results["idle"] = watch(desk, tools, idle, seconds)
            for mp in sizes:
                run = Install(work, f"mp{mp}", program, lists[mp], desk, autostart=True)
                write_settings(run, 1)
                results[f"{mp} MP JPEG"] = watch(desk, tools, run, seconds)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    print(f"program: {program}")
    print(f"{seconds:g} s each, on Xvfb 1920x1080 with icewm; times in ms")
    complete = True
    for name, (maps, pings) in results.items():
        line = (f"  {name:12} ping p50 {pings.get('PING_P50', 0):6.2f}  p99 {pings.get('PING_P99', 0):6.2f}  "
                f"longest {pings.get('PING_MAX', 0):7.2f}  ({int(pings.get('PINGS', 0))} pings)")
        complete &= pings.get("PINGS", 0) > 0
        if name != "idle":
            # The first two splashes still carry the start-up.
            errors = [abs(b - a - 1000) for a, b in zip(maps[2:], maps[3:])]
            complete &= len(errors) > 0 or args.smoke
            if errors:
                line += (f"\n  {'':12} spacing error p50 {statistics.median(errors):6.2f}  "
                         f"p99 {quantile(errors, 0.99):6.2f}  worst {max(errors):7.2f}  ({len(maps)} splashes)")
            else:
                line += f"\n  {'':12} {len(maps)} splashes"
            complete &= len(maps) > 0
        print(line)
    if args.smoke:
        print("smoke run:", "every figure taken" if complete else "some figures missing")
        return 0 if complete else 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
