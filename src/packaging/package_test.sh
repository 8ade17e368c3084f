#!/usr/bin/env bash
# Installs the desktop program into a scratch root and builds the .deb, then checks that
# both hold the program, its theme icons beside it, the launcher entry and the icons.
#   package_test.sh BUILD_DIR
set -euo pipefail
build=$(realpath "$1")
work=$(mktemp -d /tmp/vuzi-package-test-XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
check() {
  local what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}
expect_layout() {  # expect_layout ROOT
  local r=$1
  check "program in lib/norvale-vuzi" test -x "$r/usr/lib/norvale-vuzi/norvale-vuzi"
  for icon in icon.ico icon-white.ico icon-black.ico; do
    check "$icon beside the program" test -s "$r/usr/lib/norvale-vuzi/$icon"
  done
  check "bin/norvale-vuzi leads to the program" \
    test "$(readlink -f "$r/usr/bin/norvale-vuzi")" == "$(readlink -f "$r/usr/lib/norvale-vuzi/norvale-vuzi")"
  local desktop="$r/usr/share/applications/com.norvale.vuzi.desktop"
  check "launcher entry" grep -qx 'Exec=norvale-vuzi' "$desktop"
  check "launcher names its icon and window class" \
    bash -c "grep -qx 'Icon=com.norvale.vuzi' '$desktop' && grep -qx 'StartupWMClass=com.norvale.vuzi' '$desktop'"
  if command -v desktop-file-validate >/dev/null; then check "launcher entry is valid" desktop-file-validate "$desktop"; fi
  for s in 16 32 48 64 128 256; do
    check "${s}px launcher icon" \
      test "$(identify -format '%wx%h' "$r/usr/share/icons/hicolor/${s}x${s}/apps/com.norvale.vuzi.png")" == "${s}x${s}"
  done
}

DESTDIR="$work/root" cmake --install "$build" --prefix /usr --component app >/dev/null
expect_layout "$work/root"

(cd "$work" && cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/pkg" >/dev/null)
deb=$(ls "$work"/pkg/norvale-vuzi_0.1.38_*.deb)
check "the package is named by version" test -f "$deb"
check "the package depends on WebKitGTK" bash -c "dpkg-deb -f '$deb' Depends | grep -q libwebkit2gtk-4.1"
dpkg-deb -x "$deb" "$work/deb"
expect_layout "$work/deb"

if ((failures)); then echo "$failures check(s) failed"; exit 1; fi
echo "all package checks passed"
