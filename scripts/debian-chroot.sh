#!/usr/bin/env bash
# Sourced by the scripts that test on a fresh Debian in a chroot.

# debian_mirror prints the Debian archive this machine's apt already uses (the first deb source that is not the
# security archive, for a suite with a Debian release name), read from
# /etc/apt/sources.list and sources.list.d, in the one-line form (*.list) or the
# deb822 form (*.sources).
debian_mirror() {
  local f found=
  local releases='(buster|bullseye|bookworm|trixie|forky|sid|oldstable|stable|testing|unstable)'
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    found=$(awk -v release="$releases" '$1 == "deb" {
        i = 2; if ($i ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
        if ($(i + 1) !~ /security/ && $(i + 1) ~ release) { print $i; exit }
      }' "$f")
    [ -n "$found" ] && break
  done
  if [ -z "$found" ]; then
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -f "$f" ] || continue
      # Stanzas are separated by blank lines; keep the first URI of a deb stanza
      # whose suites are not the security ones.
      found=$(awk -v release="$releases" 'BEGIN { RS = ""; FS = "\n" }
        {
          types = uri = suites = ""; enabled = "yes"
          for (n = 1; n <= NF; n++) {
            line = $n; sub(/#.*/, "", line)
            if (line ~ /^Types:/) types = line
            else if (line ~ /^URIs:/) { split(line, u, /[ \t]+/); uri = u[2] }
            else if (line ~ /^Suites:/) suites = line
            else if (line ~ /^Enabled:/ && line ~ /no/) enabled = "no"
          }
          if (enabled == "yes" && types ~ /[ \t]deb([ \t]|$)/ && suites !~ /security/ && suites ~ release) { print uri; exit }
        }' "$f")
      [ -n "$found" ] && break
    done
  fi
  [ -n "$found" ] || { echo "no Debian archive among this machine's apt sources" >&2; return 1; }
  echo "${found%/}"
}

# chroot_mount ROOT: what programs in the chroot need of the running system;
# chroot_unmount ROOT undoes it (also what is only half done) and fails when a
# mount stays, so that nothing is removed through it.
chroot_mount() {
  cp /etc/resolv.conf "$1/etc/"
  mount -t proc proc "$1/proc"
  mount --bind /dev "$1/dev"
  mount --bind /dev/pts "$1/dev/pts"
  mount -t tmpfs tmpfs "$1/dev/shm"
  mount -t sysfs sys "$1/sys"
}
chroot_unmount() {
  local m failed=0
  for m in sys dev/shm dev/pts dev proc; do
    if mountpoint -q "$1/$m"; then umount "$1/$m" || umount -l "$1/$m" || failed=1; fi
  done
  return "$failed"
}
