#!/usr/bin/env bash
# Runs a Windows program of the cross build under Wine, inside the network namespace it is
# called in (the test command calls it through scripts/in-netns.sh).
#
#   scripts/wine-run.sh PROGRAM.exe [ARGS...]
#   scripts/wine-run.sh --prepare      (makes the template only)
#
# With VUZI_WINE_ROAMING=DIR the user's roaming application data folder of the prefix is
# DIR (the end-to-end suites look for the data folder there). SIGTERM and SIGINT are passed
# on to the program.
#
# Every run gets a Wine prefix of its own, copied from a template that is made once
# (VUZI_WINE_TEMPLATE, default build-windows/wine-template). The Wine server of a prefix
# creates its programs' sockets, so a server started elsewhere must never serve them: with
# a fresh prefix the server is this run's own, and it is stopped when the program ends.
# With VUZI_WINE_PREFIX=DIR (an empty folder, or one an earlier run left) the prefix is DIR and
# outlives the run, so that several programs see one installation; the caller removes it.
# VUZI_WINE_WAIT=1 waits for what the program leaves running before the server is stopped.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
(($#)) || { echo "wine-run: no program given" >&2; exit 2; }

if [[ "${VUZI_NETNS_INSIDE:-}" != "0" ]]; then
  echo "wine-run: runs only inside a namespace of scripts/in-netns.sh" >&2
  exit 2
fi

export WINEDEBUG=-all WINEARCH=win64
# No Mono or Gecko: the programs are console programs and nothing may be downloaded.
export WINEDLLOVERRIDES="mscoree,mshtml="
# No display either, unless VUZI_WINE_DISPLAY asks for the one the caller made (Xvfb).
[[ -n "${VUZI_WINE_DISPLAY:-}" ]] || unset DISPLAY
unset WAYLAND_DISPLAY

template="${VUZI_WINE_TEMPLATE:-$here/build-windows/wine-template}"
mkdir -p "$(dirname "$template")"
(
  flock 9
  if [[ ! -f "$template/.ready" ]]; then
    rm -rf "$template"
    WINEPREFIX="$template" wineboot --init >/dev/null 2>&1
    WINEPREFIX="$template" wineserver --wait
    touch "$template/.ready"
  fi
) 9>"$template.lock"
[[ "$1" == --prepare ]] && exit 0

keep="${VUZI_WINE_PREFIX:-}"
if [[ -n "$keep" ]]; then
  prefix="$keep"
  mkdir -p "$prefix"
else
  prefix=$(mktemp -d "$template.run.XXXXXX")
fi
# shellcheck disable=SC2317  # run by the EXIT trap
cleanup() {
  WINEPREFIX="$prefix" wineserver --kill 2>/dev/null || true
  [[ -n "$keep" ]] || rm -rf "$prefix"
}
trap cleanup EXIT
# The template's files are linked, not copied (it is large); the registry files, which the
# server rewrites, are copies of their own. A kept prefix is made once.
if [[ ! -f "$prefix/.made" ]]; then
  cp -al "$template/." "$prefix/"
  rm -f "$prefix/.ready"
  for reg in "$prefix"/*.reg; do cp --remove-destination "$template/${reg##*/}" "$reg"; done
  touch "$prefix/.made"
fi
if [[ -n "${VUZI_WINE_ROAMING:-}" ]]; then
  roaming="$prefix/drive_c/users/$(id -un)/AppData/Roaming"
  rm -rf "$roaming"
  ln -s "$VUZI_WINE_ROAMING" "$roaming"
fi
WINEPREFIX="$prefix" wine "$@" &
pid=$!
trap 'kill -TERM "$pid" 2>/dev/null' TERM INT
status=0
wait "$pid" || status=$?
# A signal ends the first wait early; the program's own end is the second.
if kill -0 "$pid" 2>/dev/null; then wait "$pid" || status=$?; fi
# With VUZI_WINE_WAIT the programs the program started (an uninstaller's copy of itself) may
# finish too: the server ends a moment after the last of them, two minutes at most.
if [[ -n "${VUZI_WINE_WAIT:-}" ]]; then WINEPREFIX="$prefix" timeout 120 wineserver --wait || true; fi
exit "$status"
