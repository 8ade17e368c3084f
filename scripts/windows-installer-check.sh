#!/usr/bin/env bash
# The Windows installer under Wine, in a throwaway namespace and a Wine prefix of its own:
# installed for the user alone in passive mode (the updater's: progress only, no questions,
# under Xvfb), then the installed program is started as its Start menu entry starts it and
# serves the installed page (scripts/windows-bridge-check.sh --installed), and the
# uninstaller takes it away again.
#   scripts/windows-installer-check.sh INSTALLER.exe
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [[ "${VUZI_NETNS_INSIDE:-}" != "0" ]]; then
  exec "$here/scripts/in-netns.sh" -- "$0" "$@"
fi
installer="$1"
prefix=$(mktemp -d)
# shellcheck disable=SC2317  # run by the EXIT trap
cleanup() { rm -rf "$prefix"; }
trap cleanup EXIT
export VUZI_WINE_PREFIX="$prefix"
wine_run() { "$here/scripts/wine-run.sh" "$@"; }
fail() { echo "installer: $*" >&2; exit 1; }

user=$(id -un)
folder="C:\\users\\$user\\AppData\\Local\\Programs\\NORVALE Vuzi"
unix_folder="$prefix/drive_c/users/$user/AppData/Local/Programs/NORVALE Vuzi"
start_menu="$prefix/drive_c/users/$user/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/NORVALE Vuzi"
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\com.norvale.vuzi'

# Passive: the installer's window shows its progress and closes by itself. (-noreset: the
# X server would reset whenever its last client left, refusing whoever connects meanwhile.)
VUZI_WINE_DISPLAY=1 xvfb-run -a -s "-noreset" "$here/scripts/wine-run.sh" "$installer" /P || fail "the passive install failed"
for f in vuzi-bridge.exe icon.ico uninstall.exe page/index.html; do
  [[ -f "$unix_folder/$f" ]] || fail "$f is missing"
done
[[ -f "$start_menu/NORVALE Vuzi.lnk" ]] || fail "no Start menu entry"
wine_run reg query "$key" /v DisplayVersion | tr -d '\r' | grep -q 'DisplayVersion.*REG_SZ.*0\.1\.38' ||
  fail "no uninstall entry of the user's"
# Nothing was written for every user: no administrator rights were asked for or used.
[[ ! -e "$prefix/drive_c/Program Files/NORVALE Vuzi" ]] || fail "installed for every user"

"$here/scripts/windows-bridge-check.sh" --installed "$folder" "$unix_folder/page/index.html"

# The uninstaller runs a copy of itself that removes it too: wait for that copy.
VUZI_WINE_WAIT=1 wine_run "$folder\\uninstall.exe" /S || fail "the uninstaller failed"
[[ ! -e "$unix_folder" ]] || fail "the program is still there: $(ls -R "$unix_folder")"
[[ ! -e "$start_menu" ]] || fail "the Start menu entry is still there"
if wine_run reg query "$key" >/dev/null 2>&1; then fail "the uninstall entry is still there"; fi
echo "installer: installed passively for the user, the installed program served its page, uninstalled"
