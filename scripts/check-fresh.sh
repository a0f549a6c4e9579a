#!/usr/bin/env bash
# Runs CI's Debian 12 steps on a fresh Debian 12 system made with debootstrap in
# a chroot, so a package that only this machine happens to have cannot hide a
# missing install step; then installs the package the build makes. Needs root
# and network access to Debian's packages, from the mirror this machine's apt
# uses; takes some minutes.
#   scripts/check-fresh.sh [folder for the chroot, default /tmp/halvorix-fresh]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/debian-chroot.sh
root=${1:-/tmp/halvorix-fresh}
[ "$(id -u)" -eq 0 ] || { echo "run as root" >&2; exit 1; }
command -v debootstrap >/dev/null || apt-get install -y -q debootstrap
[ -x "$root/bin/bash" ] || debootstrap --variant=minbase bookworm "$root" "$(debian_mirror)"

trap 'chroot_unmount "$root"' EXIT
chroot_mount "$root"

rm -rf "$root/work" && mkdir -p "$root/work"
git clone -q . "$root/work/main"
chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root CI=true \
  bash -c 'cd /work/main && bash scripts/test.sh && bash scripts/test-windows.sh'
# The package the build makes installs there with its dependencies, and the
# installed program starts (without a display it says so and ends with 0).
chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
  bash -c 'set -e; cd /work/main/build && cpack -G DEB >/dev/null &&
           DEBIAN_FRONTEND=noninteractive apt-get install -y -q ./halvorix_*.deb >/dev/null &&
           /usr/bin/halvorix 2>&1 | grep -q "needs a graphical desktop" &&
           apt-get remove -y -q halvorix >/dev/null && echo "the package installs, starts and goes"'
