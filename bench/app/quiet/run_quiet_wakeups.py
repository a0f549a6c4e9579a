#!/usr/bin/env python3
"""Wake-ups of the hidden program on a real X server (Xvfb with icewm's tray) over
a while, in four states measured in one run, each a fresh start:

  idle       "Do not splash": nothing is due; the program's floor
  paused     splashing every 10 s, paused for an hour (the pause kept from before)
  inhibited  splashing every 10 s, a stand-in notification server saying Inhibited
  splashing  splashing every 10 s: the reference that does wake up

A wake-up is a context switch of any of the program's threads, summed from
/proc/PID/task/*/status (voluntary and involuntary) from a moment after start-up
to the end of the while. The states run on a private session bus (dbus-run-session).

    python3 bench/app/quiet/run_quiet_wakeups.py --halvorix build/app/halvorix [--seconds 60]
        [--states idle,paused,inhibited,splashing]
"""
import argparse
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))
import harness  # noqa: E402
import test_quiet  # noqa: E402


def switches(pid):
    """{thread name: context switches} of every thread of the process."""
    threads = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/status") as f:
                fields = dict(line.split(":", 1) for line in f if ":" in line)
        except FileNotFoundError:
            continue
        name = f"{fields['Name'].strip()}[{tid}]"
        threads[name] = int(fields["voluntary_ctxt_switches"]) + int(fields["nonvoluntary_ctxt_switches"])
    return threads


def measure(args, state):
    with harness.Desktop(compositor=False) as desk:
        if state == "inhibited":
            test_quiet.Services(desk).say("inhibit 1")
        _, app = test_quiet.start_hidden(desk, args.halvorix, period=0 if state == "idle" else 10,
                                         paused_until=int(time.time()) + 3600 if state == "paused" else None)
        time.sleep(args.settle)
        before = switches(app.pid)
        time.sleep(args.seconds)
        after = switches(app.pid)
        per_thread = {t: after[t] - before.get(t, 0) for t in after}
        return sum(per_thread.values()), per_thread


def main():
    test_quiet.on_private_bus()
    parser = argparse.ArgumentParser()
    parser.add_argument("--halvorix", required=True)
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--settle", type=float, default=5)
    parser.add_argument("--states", default="idle,paused,inhibited,splashing")
    args = parser.parse_args()
    for state in args.states.split(","):
        total, per_thread = measure(args, state)
        busy = ", ".join(f"{t} {n}" for t, n in sorted(per_thread.items(), key=lambda i: -i[1]) if n)
        print(f"{state:10s} {total * 60 / args.seconds:7.1f} wake-ups a minute   ({busy})", flush=True)


if __name__ == "__main__":
    main()
