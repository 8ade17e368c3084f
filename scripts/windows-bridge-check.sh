#!/usr/bin/env bash
# vuzi-bridge.exe of the Windows build under Wine, inside a throwaway namespace: it starts,
# listens on loopback, refuses a request without its token, answers app_info as the
# Windows build, serves the page from an --assets folder written as Windows writes paths
# (a drive of the prefix, C:\users\..., and Wine's drive of the whole file system, Z:\...)
# and ends on SIGTERM.
#   scripts/windows-bridge-check.sh BRIDGE.exe
# An installed program instead (scripts/windows-installer-check.sh, with its kept prefix):
# FOLDER\vuzi-bridge.exe started as the Start menu entry starts it, with --assets
# FOLDER\page, serves that page (INDEX is the installed index.html, as Linux sees it).
#   scripts/windows-bridge-check.sh --installed FOLDER INDEX
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [[ "${VUZI_NETNS_INSIDE:-}" != "0" ]]; then
  exec "$here/scripts/in-netns.sh" -- "$0" "$@"
fi
installed=""
if [[ "$1" == --installed ]]; then
  installed="$2"
  index="$3"
  exe="$installed\\vuzi-bridge.exe"
else
  exe="$1"
fi
out=$(mktemp)
data=$(mktemp -d)
pid=""
# shellcheck disable=SC2317  # run by the EXIT trap
cleanup() {
  [[ -n "$pid" ]] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$out" "$data"
}
trap cleanup EXIT
fail() { echo "$*" >&2; exit 1; }

# A page of two files in the roaming folder, which wine-run.sh makes $data.
mkdir -p "$data/page/assets"
printf '<!doctype html><html><head><title>check page</title></head><body>vuzi check page</body></html>' >"$data/page/index.html"
printf 'console.log("check");' >"$data/page/assets/app.js"
roaming_page="C:\\users\\$(id -un)\\AppData\\Roaming\\page"
whole_page="Z:${data//\//\\}\\page"

# start ARGS...: the bridge with the check's token; sets pid and port.
start() {
  : >"$out"
  # An installed program keeps its data in its own prefix.
  local roaming=(VUZI_WINE_ROAMING="$data")
  [[ -z "$installed" ]] || roaming=()
  env VUZI_BRIDGE_TOKEN=check-token "${roaming[@]}" "$here/scripts/wine-run.sh" "$exe" --port 0 "$@" >"$out" &
  pid=$!
  port=""
  for _ in $(seq 900); do
    # Windows programs end their lines with CR LF.
    port=$(tr -d '\r' <"$out" | sed -n 's|^listening on http://127\.0\.0\.1:\([0-9]*\)$|\1|p')
    [[ -n "$port" ]] && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
  done
  fail "the bridge ($*) did not start: $(cat "$out")"
}

stop() {
  kill -TERM "$pid"
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
  if kill -0 "$pid" 2>/dev/null; then fail "the bridge did not stop on SIGTERM"; fi
  wait "$pid" || true
  pid=""
}

# check_page FOLDER: the page and its script from the bridge started with --assets FOLDER.
check_page() {
  local page script
  page=$(curl -s -w '\n%{http_code}' "http://127.0.0.1:$port/")
  [[ "${page##*$'\n'}" == 200 ]] || fail "--assets $1: / answered ${page##*$'\n'}: ${page%$'\n'*}"
  [[ "$page" == *"vuzi check page"* ]] || fail "--assets $1: / is not the folder's index.html: $page"
  [[ "$page" == *'<meta name="vuzi-bridge-token" content="check-token">'* ]] || fail "--assets $1: the page was not handed the token"
  script=$(curl -s -w '\n%{http_code}' "http://127.0.0.1:$port/assets/app.js")
  [[ "$script" == $'console.log("check");\n200' ]] || fail "--assets $1: /assets/app.js answered $script"
  local outside
  outside=$(curl -s -o /dev/null -w '%{http_code}' --path-as-is "http://127.0.0.1:$port/../page/index.html")
  [[ "$outside" == 404 ]] || fail "--assets $1: a path out of the folder answered $outside"
}

check_door() {
  local url="http://127.0.0.1:$port/invoke/app_info" refused answer
  refused=$(curl -s -o /dev/null -w '%{http_code}' -X POST -H 'Content-Type: application/json' -d '{}' "$url")
[[ "$refused" == 401 ]] || fail "a request without the token got $refused"
answer=$(curl -s -X POST -H 'X-Vuzi-Bridge: check-token' -H 'Content-Type: application/json' -d '{}' "$url")
expected='{"ok":{"name":"NORVALE Vuzi","version":"0.1.38","platform":"windows"}}'
[[ "$answer" == "$expected" ]] || fail "app_info answered $answer"
}

if [[ -n "$installed" ]]; then
  start --assets "$installed\\page"
  check_door
  page=$(curl -s -w '\n%{http_code}' "http://127.0.0.1:$port/")
  [[ "${page##*$'\n'}" == 200 ]] || fail "the installed page answered ${page##*$'\n'}"
  [[ "$page" == *'<meta name="vuzi-bridge-token" content="check-token">'* ]] || fail "the installed page was not handed the token"
  # The page's own script, named in the installed index.html.
  script=$(sed -n 's|.*<script type="module"[^>]* src="\./\([^"]*\)".*|\1|p' "$index" | head -n1)
  [[ -n "$script" ]] || fail "the installed index.html names no script"
  [[ "$page" == *"./$script"* ]] || fail "/ is not the installed index.html"
  status=$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$port/$script")
  [[ "$status" == 200 ]] || fail "the installed page's script /$script answered $status"
  stop
  echo "$exe: refused the tokenless request, answered app_info, served its installed page, ended on SIGTERM"
  exit 0
fi

start --assets "$whole_page"
check_door
check_page "$whole_page"
stop
echo "vuzi-bridge.exe: refused the tokenless request, answered app_info, served $whole_page, ended on SIGTERM"

start --assets "$roaming_page\\"
check_page "$roaming_page\\"
stop
echo "vuzi-bridge.exe: served $roaming_page\\"
