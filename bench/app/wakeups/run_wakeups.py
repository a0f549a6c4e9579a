#!/usr/bin/env python3
"""Wake-ups of the idle program on a real X server (Xvfb with icewm's tray),
against the minimal Qt tray program (bench/app/startup/minimal_tray) in the same
run: the context switches of all of a process's threads over a stretch of time
(/proc/PID/task/*/status), once it has settled.

    python3 bench/app/wakeups/run_wakeups.py [--build build] [--seconds 60]

  hidden   started with its autostart entry, hidden in the tray, "Do not splash"
  shown    the settings window shown and left alone, "Do not splash"
  paused   hidden, splashing every 10 s, paused for an hour (the pause kept from before)
  quiet    hidden, splashing every 10 s, a stand-in notification server saying
           Inhibited (do not disturb) from before the start

Goal: 0 wake-ups a minute in each, beyond what the minimal program makes (the
README's figures). The runner runs itself on a private session bus
(dbus-run-session). It exits with 1, saying which, when a state misses the goal.
--smoke measures 2 s of each, after half a second's settling, and holds them to
the same goal: a poll or a timer the program should not have shows even there.
"""
import argparse
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))
sys.path.insert(0, os.path.join(SOURCE, "bench", "app", "startup"))
import harness  # noqa: E402
import test_quiet  # noqa: E402
from run_startup import Install  # noqa: E402

PAUSED = {"period": 0, "time": 100, "position": 0, "alpha": 255, "sortOrder": 4}


def switches(pid):
    """Voluntary and involuntary context switches of each thread of pid, by thread id."""
    counts = {}
    for path in glob.glob(f"/proc/{pid}/task/*/status"):
        try:
            with open(path) as f:
                counts[path.split("/")[-2]] = sum(
                    int(line.split()[1]) for line in f
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")))
        except OSError:
            pass  # a thread that ended meanwhile
    return counts


def switches_between(before, after):
    """The switches made between two readings: each thread's own difference; a
    thread that ended meanwhile counts one (its waking to end), one that began
    counts all of its own."""
    ended = sum(1 for tid in before if tid not in after)
    return ended + sum(n - before.get(tid, 0) for tid, n in after.items())


def count(desk, argv, env, ready, settle, seconds):
    """Context switches of the program started with argv over seconds, once ready()
    holds and it has settled."""
    proc = desk.start(argv, env=env, name=os.path.basename(argv[0]))
    try:
        desk.wait_for(lambda: ready(proc), f"{argv[0]} ready", timeout=30)
        # Settling is part of the measurement's definition, not a synchronisation:
        # start-up work (fonts, the tray's embedding) ends within it.
        time.sleep(settle)
        before = switches(proc.pid)
        time.sleep(seconds)
        return switches_between(before, switches(proc.pid))
    finally:
        desk.end(proc)


# What the README promises for each state: at most this many wake-ups a minute
# over the minimal program in the state named beside it.
PROMISED = {"hidden": ("hidden", 0), "shown": ("shown", 0), "paused": ("hidden", 0), "quiet": ("hidden", 0)}


def misses(got, seconds):
    """(state, wake-ups a minute over the minimal program, promised) for each
    state measured, and the messages for those that miss the promise."""
    rows, failures = [], []
    for state, (minimal_state, promised) in PROMISED.items():
        extra = (got[f"program, {state}"] - got[f"minimal, {minimal_state}"]) * 60 / seconds
        rows.append((state, extra, promised))
        if extra > promised:
            failures.append(f"{state}: {extra:+.0f} wake-ups a minute over the minimal program "
                            f"({minimal_state}), the README promises at most {promised:+d}")
    return rows, failures


def one_picture(desk, work):
    """A list holding one small picture."""
    path = os.path.join(work, "a.png")
    desk.run(["convert", "-size", "160x120", "xc:red", f"PNG24:{path}"])
    return f"{path}\t160x120\t{os.path.getsize(path)}\r\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(SOURCE, "build"))
    parser.add_argument("--halvorix", help="the program to measure (default BUILD/app/halvorix)")
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--smoke", action="store_true")
    args = parser.parse_args()
    test_quiet.on_private_bus()
    program = os.path.abspath(args.halvorix or os.path.join(args.build, "app", "halvorix"))
    minimal = os.path.join(args.build, "bench", "app", "startup", "minimal_tray")
    # Settled means after the threads that did start-up work have ended: Qt's
    # pool threads end 30 s after their last job, each with a wake-up or two.
    seconds, settle = (2, 0.5) if args.smoke else (args.seconds, 35)

    work = tempfile.mkdtemp(prefix="halvorix-wakeups-")
    got = {}
    try:
        with harness.Desktop(compositor=False) as desk:
            hidden = Install(work, "hidden", program, "", desk, autostart=True)
            shown = Install(work, "shown", program, "", desk)
            for install in (hidden, shown):
                harness.write_settings(install.env, PAUSED)
            splashing = dict(PAUSED, period=10)
            paused = Install(work, "paused", program, one_picture(desk, work), desk, autostart=True)
            harness.write_settings(paused.env, splashing, {"pausedUntil": int(time.time()) + 3600})
            quiet = Install(work, "quiet", program, one_picture(desk, work), desk, autostart=True)
            harness.write_settings(quiet.env, splashing)
            has_icon = lambda proc: harness.tray_icon(desk, proc.pid) is not None  # noqa: E731
            has_window = lambda proc: has_icon(proc) and any(  # noqa: E731
                (desk.window_info(int(w)) or {}).get("width") == 534
                for w in harness.mapped_windows(desk, proc.pid))
            got["minimal, hidden"] = count(desk, [minimal, "--hidden"], desk.env, has_icon, settle, seconds)
            got["program, hidden"] = count(desk, [hidden.program], hidden.env, has_icon, settle, seconds)
            got["minimal, shown"] = count(desk, [minimal], desk.env, has_window, settle, seconds)
            got["program, shown"] = count(desk, [shown.program], shown.env, has_window, settle, seconds)
            got["program, paused"] = count(desk, [paused.program], paused.env, has_icon, settle, seconds)
            services = test_quiet.Services(desk)
            services.say("inhibit 1")
            got["program, quiet"] = count(desk, [quiet.program], quiet.env, has_icon, settle, seconds)
            desk.end(services.proc)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    print(f"program: {program}")
    print(f"context switches over {seconds:g} s, after {settle:g} s settling (per minute):")
    for name, n in got.items():
        print(f"  {name:18} {n:6d}  ({n * 60 / seconds:.0f} a minute)")
    rows, failures = misses(got, seconds)
    for state, extra, promised in rows:
        print(f"  {state}: {extra:+.0f} a minute over the minimal program (goal <= {promised}): "
              f"{'met' if extra <= promised else 'NOT met'}")
    for failure in failures:
        print(f"FAIL: {failure}", file=sys.stderr, flush=True)
    if failures:
        return 1
    if args.smoke:
        print("smoke run: every figure taken and within the goal")
    return 0


if __name__ == "__main__":
    sys.exit(main())
