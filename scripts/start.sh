#!/usr/bin/env bash
# Builds Halvorix (installing what is missing) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "Halvorix is a desktop program and needs a graphical session, but no display was found" >&2
  echo "(neither DISPLAY nor WAYLAND_DISPLAY is set). Run this from a desktop session." >&2
  exit 1
fi
bash scripts/deps.sh build
bash scripts/build.sh -DHALVORIX_BUILD_TESTS=OFF -DHALVORIX_BUILD_BENCH=OFF
exec build/app/halvorix
