#!/usr/bin/env python3
"""The frame-extents benchmark (bench_frameextents) where a window manager
answers: Xvfb with icewm, no compositor.

    python3 bench/platform/run_frameextents.py [--build build] [-- benchmark options]

Prints Google Benchmark's console output.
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
    bench = os.path.join(args.build, "bench", "platform", "bench_frameextents")
    with harness.Desktop(compositor=False) as desk:
        env = dict(desk.env, QT_QPA_PLATFORM="xcb")
        return subprocess.run([bench] + args.rest, env=env).returncode


if __name__ == "__main__":
    sys.exit(main())
