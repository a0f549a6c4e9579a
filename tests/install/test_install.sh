#!/usr/bin/env bash
# Installs the built program into a temporary prefix, or packages it, and checks
# what a desktop finds there.
#   test_install.sh install|package BUILD_DIR
set -euo pipefail
what=$1 build=$2
app_id=org.halvorix.Halvorix
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# The files the menu and the icon theme look for, below root (a prefix or a
# package's tree), and what the desktop's tools say of them.
check_tree() {
  local root=$1
  [ -x "$root/bin/halvorix" ] || fail "no executable halvorix in $root/bin"
  local desktop=$root/share/applications/$app_id.desktop
  [ -f "$desktop" ] || fail "no Desktop Entry at $desktop"
  desktop-file-validate "$desktop" || fail "the Desktop Entry does not validate"
  grep -qx "Icon=$app_id" "$desktop" || fail "the Desktop Entry names another icon"
  grep -qx "Exec=halvorix" "$desktop" || fail "the Desktop Entry starts something else"
  local metainfo=$root/share/metainfo/$app_id.metainfo.xml
  [ -f "$metainfo" ] || fail "no metainfo at $metainfo"
  # The program has no web page: AppStream 1.0 (Debian 13) warns of that, where
  # 0.16 (Debian 12), which knows no such override, only mentions it.
  appstreamcli validate --no-net "$metainfo" >/dev/null ||
    appstreamcli validate --no-net --override=url-homepage-missing=info "$metainfo" >/dev/null ||
    fail "the metainfo does not validate"
  [ -f "$root/share/icons/hicolor/scalable/apps/$app_id.svg" ] || fail "no scalable icon"
  for size in 16 22 24 32 48 64 128 256; do
    local png=$root/share/icons/hicolor/${size}x${size}/apps/$app_id.png
    [ -f "$png" ] || fail "no ${size}px icon"
    file -b "$png" | grep -q "PNG image data, $size x $size," || fail "$png is not a ${size}px PNG"
  done
  [ -f "$root/share/doc/halvorix/copyright" ] || fail "no copyright file"
  [ -f "$root/share/doc/halvorix/changelog.gz" ] || fail "no changelog"
  local man=$root/share/man/man1/halvorix.1.gz
  [ -f "$man" ] || fail "no manual page at $man"
  local warnings
  warnings=$(zcat "$man" | LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l - 2>&1 >/dev/null) ||
    fail "the manual page does not format"
  [ -z "$warnings" ] || fail "the manual page has faults: $warnings"
}

case "$what" in
install)
  cmake --install "$build" --prefix "$work/usr" >/dev/null
  check_tree "$work/usr"
  # Nothing but the program and its data: no libraries, headers or test programs.
  extra=$(cd "$work/usr" && find . -type f | grep -vE '^\./(bin/halvorix|share/(applications|metainfo|icons|doc|man)/)' || true)
  [ -z "$extra" ] || fail "unexpected files installed: $extra"
  ;;
package)
  (cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >/dev/null)
  deb=$(ls "$work"/out/halvorix_*_*.deb 2>/dev/null | head -1)
  [ -n "$deb" ] || fail "cpack made no halvorix_VERSION_ARCH.deb"
  [ "$(dpkg-deb -f "$deb" Package)" = halvorix ] || fail "the package is not called halvorix"
  depends=$(dpkg-deb -f "$deb" Depends)
  for dep in libqt6widgets6 libqt6gui6 libjpeg62-turbo libc6 qt6-qpa-plugins qt6-image-formats-plugins; do
    grep -qE "(^|, )$dep( |,|$)" <<<"$depends" || fail "Depends lacks $dep: $depends"
  done
  # libwebp's runtime packages, by name without their soname's number.
  if [ -n "${HALVORIX_TEST_WEBP:-}" ]; then
    for dep in libwebp libwebpdemux; do
      grep -qE "(^|, )$dep[0-9]+( |,|$)" <<<"$depends" || fail "Depends lacks $dep: $depends"
    done
  fi
  # Built with libjxl, the program needs its library (libjxl0.7, libjxl0.11...).
  if grep -qE '^HALVORIX_HAVE_JXL:INTERNAL=(1|ON|TRUE)$' "$build/CMakeCache.txt"; then
    grep -qE "(^|, )libjxl0\.[0-9]+( |,|$)" <<<"$depends" || fail "Depends lacks libjxl: $depends"
  fi
  listing=$(dpkg-deb -c "$deb")
  grep -q ' \./usr/bin/halvorix$' <<<"$listing" || fail "the package holds no /usr/bin/halvorix"
  mkdir "$work/tree"
  dpkg-deb -x "$deb" "$work/tree"
  check_tree "$work/tree/usr"
  # Built with libheif: it, and its decoders where they are plugins of their own.
  if objdump -p "$work/tree/usr/bin/halvorix" | grep -q 'NEEDED.*libheif'; then
    wanted=(libheif1)
    ls /usr/lib/*/libheif/plugins/libheif-libde265.so >/dev/null 2>&1 && wanted+=(libheif-plugin-libde265)
    for dep in "${wanted[@]}"; do
      grep -qE "(^|, )$dep( |,|$)" <<<"$depends" || fail "Depends lacks $dep: $depends"
    done
  fi
  # Debian's package checker, where it is installed: no error and no warning.
  if command -v lintian >/dev/null; then
    # lintian's AppStream check fails for want of a web page on AppStream 1.0
    # (Debian 13), as appstreamcli does above, where the metainfo is validated.
    # (Debian 12's lintian does not know the tag, so it is dropped from the report.)
    report=$(lintian --fail-on none "$deb" 2>&1 |
             grep -v -e '^running with root privileges' -e 'appstream-metadata-validation-failed' || true)
    [ -z "$report" ] || fail "lintian: $report"
  fi
  ;;
*) fail "usage: $0 install|package BUILD_DIR" ;;
esac
echo "ok: $what"
