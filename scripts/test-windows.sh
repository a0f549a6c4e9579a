#!/usr/bin/env bash
# Cross-builds the part of Halvorix that needs no Qt (files, registry, settings,
# Run entry, desktop queries) for 64-bit Windows with MinGW-w64, in
# build-windows/, and runs its tests under Wine: headless, in a temporary Wine
# prefix removed afterwards, so the tests meet a real Win32 registry, real Win32
# file handles and real windows.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh windows

# The package puts its loader beside the other Wine binaries, not on PATH.
installed() {  # installed PACKAGE NAME: the package's executable file called NAME
  local f
  while read -r f; do
    if [ "${f##*/}" = "$2" ] && [ -f "$f" ] && [ -x "$f" ]; then echo "$f"; return; fi
  done <<< "$(dpkg -L "$1")"
}
wine=$(installed wine64 wine64)
wineserver=$(installed wine64 wineserver64)
[ -n "$wine" ] && [ -n "$wineserver" ] || { echo "wine64 or wineserver64 not found in package wine64" >&2; exit 1; }
gtest_sources=$(grep -m1 '/src/googletest$' <<< "$(dpkg -L googletest)")

# CI builds with warnings as errors.
werror=OFF
[ -n "${CI:-}" ] && werror=ON
if ! log=$(cmake -S . -B build-windows -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DHALVORIX_WITH_QT=OFF \
    -DHALVORIX_GTEST_SOURCES="$gtest_sources" -DHALVORIX_WERROR="$werror" \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$wine" 2>&1); then
  printf "%s\n" "$log" >&2
  exit 1
fi
jobs=$(nproc 2>/dev/null || echo 2)
cmake --build build-windows -j "$jobs"

# A prefix of our own: the tests write to its registry, never to a user's.
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/halvorix-wine.XXXXXX")
export WINEPREFIX WINEDEBUG=-all
# Nothing may offer to install Mono or Gecko, or add menu entries.
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=d"
unset WAYLAND_DISPLAY
xvfb_pid=
cleanup() {
  "$wineserver" -k 2>/dev/null || true
  "$wineserver" -w 2>/dev/null || true
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
# The desktop queries need real windows: a headless X server of our own for
# Wine to put them on, on the first free display.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$WINEPREFIX/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$WINEPREFIX/display" ] && break; sleep 0.1; done
[ -s "$WINEPREFIX/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$WINEPREFIX/display")"
# The prefix's first start makes it (some seconds); the tests then start fast.
"$wine" cmd /c exit >/dev/null 2>&1 || true

cd build-windows
ctest --output-on-failure --timeout 300
