#!/usr/bin/env bash
# Builds Halvorix with its tests (installing what is missing) and runs every test:
# unit and widget tests on the offscreen platform, end-to-end tests on Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh test
# CI builds with warnings as errors.
werror=OFF
[ -n "${CI:-}" ] && werror=ON
bash scripts/build.sh -DHALVORIX_BUILD_TESTS=ON -DHALVORIX_BUILD_BENCH=ON -DHALVORIX_WERROR="$werror"
jobs=$(nproc 2>/dev/null || echo 2)
cd build
ctest --output-on-failure -j "$jobs" --timeout 600
