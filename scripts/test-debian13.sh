#!/usr/bin/env bash
# The whole build and test suite once more on a fresh Debian 13 (trixie, Qt 6.8),
# made with debootstrap in a temporary chroot that goes when the script ends:
# the tree builds with warnings as errors and every test runs, the end-to-end
# ones under Xvfb, weston, sway, KWin and GNOME Shell included; then the package made there
# installs, starts and is removed. Needs root and the network; the mirror is the
# one this machine's apt uses.
#   scripts/test-debian13.sh
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/debian-chroot.sh
[ "$(id -u)" -eq 0 ] || { echo "run as root" >&2; exit 1; }
command -v debootstrap >/dev/null || apt-get install -y -q --no-install-recommends debootstrap
started=$SECONDS
mirror=$(debian_mirror)

root=$(mktemp -d /var/tmp/halvorix-debian13.XXXXXX)
chmod 755 "$root"  # the chroot's /, which the tests' ordinary user must pass too
cleanup() {
  if chroot_unmount "$root"; then
    rm -rf --one-file-system "$root"
  else
    echo "$root stays: something is still mounted in it" >&2
  fi
}
trap cleanup EXIT

echo "Debian 13 from $mirror in $root"
if ! debootstrap --variant=minbase trixie "$root" "$mirror" >"$root.log" 2>&1; then
  tail -20 "$root.log" >&2
  rm -f "$root.log"
  exit 1
fi
rm -f "$root.log"
printf 'deb %s trixie main\ndeb %s trixie-updates main\n' "$mirror" "$mirror" >"$root/etc/apt/sources.list"
chroot_mount "$root"

in_chroot() {
  chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive CI=true bash -euo pipefail -c "$1"
}
in_chroot 'apt-get update -q >/dev/null'

# The tree as it stands here (committed or not) is built and tested as CI does.
mkdir "$root/src"
git ls-files -z --cached --others --exclude-standard | tar --null -T - -cf - | tar -xf - -C "$root/src"
in_chroot 'cd /src && bash scripts/test.sh'

# The package made there installs with its dependencies, starts (without a
# display it says so and ends with 0), and goes again without a trace. A package
# is made for the release it is built on: Debian 12's links libjxl0.7, which
# Debian 13 has replaced by libjxl0.11, so it is Debian 13's own that is tried.
in_chroot '
  cd /src/build && rm -f halvorix_*.deb && cpack -G DEB >/dev/null
  apt-get install -y -q --no-install-recommends /src/build/halvorix_*.deb >/dev/null
  out=$(/usr/bin/halvorix 2>&1) && grep -q "needs a graphical desktop" <<<"$out" ||
    { echo "the installed program did not start: $out" >&2; exit 1; }
  apt-get purge -y -q halvorix >/dev/null
  if [ -e /usr/bin/halvorix ] || dpkg-query -W halvorix >/dev/null 2>&1; then
    echo "the package left itself behind" >&2; exit 1
  fi
  apt-get autoremove -y -q --purge >/dev/null
  echo "the Debian 13 package installs, starts and goes"'
echo "Debian 13: everything passed, in $((SECONDS - started)) s"
