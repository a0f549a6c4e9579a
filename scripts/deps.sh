#!/usr/bin/env bash
# Installs the Debian packages Halvorix needs that are missing.
#   scripts/deps.sh build   what building and running the program needs
#   scripts/deps.sh test    that, plus what the tests and benchmarks need
#   scripts/deps.sh windows what the Windows cross build and its tests under Wine need
set -euo pipefail

build_packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-image-formats-plugins libjpeg62-turbo-dev libwebp-dev libjxl-dev libxcb1-dev libxcb-ewmh-dev libxcb-icccm4-dev
  libfontconfig-dev qt6-base-private-dev libheif-dev
  # The Wayland compositor's list of windows (wayland-client, wayland-scanner).
  libwayland-dev
)
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev python3
  xvfb xfonts-base fonts-dejavu-core icewm picom xdotool imagemagick x11-utils trayer
  gdk-pixbuf-tests libsdl2-image-tests libxcb-damage0-dev
  desktop-file-utils appstream dpkg-dev file
  weston xwayland libsm-dev libice-dev i3-wm
  libimage-exiftool-perl libheif-examples libjxl-tools webp
  wmctrl libglib2.0-bin dbus-daemon python3-dbus python3-gi at-spi2-core haskell-status-notifier-item-utils haskell-gtk-sni-tray-utils lintian man-db
)
# Debian 13 and later have LayerShellQt for Qt 6 (Debian 12's is for Qt 5): there
# the splash becomes a native Wayland overlay, tested under sway.
if [ -r /etc/os-release ] && (. /etc/os-release; [ "${ID:-}" = debian ] && [ "${VERSION_ID:-99}" -ge 13 ]); then
  build_packages+=(liblayershellqtinterface-dev qt6-wayland)
  test_packages+=(sway grim foot labwc wlrctl)
  # There libheif's codecs are plugins of their own (Debian 12's has them
  # built in): the decoders HEIF and AVIF pictures are read with, and the
  # encoders the tests write them with.
  build_packages+=(libheif-plugin-libde265 libheif-plugin-dav1d)
  # GNOME Shell, headless, with the AppIndicator extension as its tray, and its
  # session manager, which keeps the inhibitors.
  test_packages+=(gnome-shell gnome-shell-extension-appindicator gnome-screenshot gnome-session-bin)
  test_packages+=(libheif-plugin-x265 libheif-plugin-aomenc)
  # KWin 6 (Debian 12's is KWin 5), nested in Xvfb for the end-to-end tests.
  test_packages+=(kwin-wayland)
fi
windows_packages=(cmake ninja-build g++-mingw-w64-x86-64-posix googletest wine64 xvfb)

case "${1:-build}" in
  build) wanted=("${build_packages[@]}") ;;
  test) wanted=("${build_packages[@]}" "${test_packages[@]}") ;;
  windows) wanted=("${windows_packages[@]}") ;;
  *) echo "usage: $0 build|test|windows" >&2; exit 2 ;;
esac

missing=()
for p in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = installed ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing Debian packages: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
else
  echo "These packages are missing and neither root nor sudo is available: ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -q
"${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
