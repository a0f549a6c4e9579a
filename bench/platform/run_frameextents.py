#!/usr/bin/env python3
"""The frame-extents benchmark (bench_frameextents) where a window manager
answers: Xvfb with icewm, no compositor.

    python3 bench/platform/run_frameextents.py [--build build] [-- benchmark options]

Prints Google Benchmark's console output.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))
import harness  # noqa: E402


if __name__ == "__main__":
    sys.exit(harness.run_bench(SOURCE, os.path.join("bench", "platform", "bench_frameextents"), [[]],
                               compositor=False))
