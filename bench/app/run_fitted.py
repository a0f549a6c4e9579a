#!/usr/bin/env python3
"""The fitted splash and viewer benchmark (bench_fitted) on a real X server:
Xvfb at 1920 x 1080 with icewm (its taskbar makes the work area), no compositor.

    python3 bench/app/run_fitted.py [--build build] [-- benchmark options]

Prints Google Benchmark's console output; the figures are its counters. Each
memory benchmark runs in a process of its own, so no earlier run's freed memory
counts as idle.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))
import harness  # noqa: E402


if __name__ == "__main__":
    sys.exit(harness.run_bench(SOURCE, os.path.join("bench", "app", "bench_fitted"),
                               [["--benchmark_filter=FittedSplash"], ["--benchmark_filter=SplashPeakMemory"],
                                ["--benchmark_filter=ViewerPeakMemory"]],
                               width=1920, height=1080, compositor=False))
