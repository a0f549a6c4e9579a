#!/usr/bin/env python3
"""The fitted splash and viewer benchmark (bench_fitted) on a real X server:
Xvfb at 1920 x 1080 with icewm (its taskbar makes the work area), no compositor.

    python3 bench/app/run_fitted.py [--build build] [-- benchmark options]

Prints Google Benchmark's console output; the figures are its counters. Each
memory benchmark runs in a process of its own, so no earlier run's freed memory
counts as idle.
"""
import argparse
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))
import harness  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(SOURCE, "build"))
    parser.add_argument("rest", nargs="*")
    args = parser.parse_args()
    bench = os.path.join(args.build, "bench", "app", "bench_fitted")
    runs = [["--benchmark_filter=FittedSplash"], ["--benchmark_filter=SplashPeakMemory"],
            ["--benchmark_filter=ViewerPeakMemory"]]
    with harness.Desktop(width=1920, height=1080, compositor=False) as desk:
        env = dict(desk.env, QT_QPA_PLATFORM="xcb")
        codes = [subprocess.run([bench] + run + args.rest, env=env).returncode for run in runs]
    return max(codes)


if __name__ == "__main__":
    sys.exit(main())
