#!/usr/bin/env bash
# Configures and builds Halvorix, its tests and its benchmarks in build/.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
# The configure output is kept quiet unless it fails.
if ! log=$(cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" 2>&1); then
  printf "%s\n" "$log" >&2
  exit 1
fi
cmake --build build -j "$jobs"
