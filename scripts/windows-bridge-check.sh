#!/usr/bin/env bash
# vuzi-bridge.exe of the Windows build under Wine, inside a throwaway namespace: it starts,
# listens on loopback, refuses a request without its token, answers app_info as the
# Windows build and ends on SIGTERM.
#   scripts/windows-bridge-check.sh BRIDGE.exe
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [[ "${VUZI_NETNS_INSIDE:-}" != "0" ]]; then
  exec "$here/scripts/in-netns.sh" -- "$0" "$@"
fi
exe="$1"
out=$(mktemp)
data=$(mktemp -d)
# shellcheck disable=SC2317  # run by the EXIT trap
cleanup() {
  [[ -n "${pid:-}" ]] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$out" "$data"
}
trap cleanup EXIT
VUZI_BRIDGE_TOKEN=check-token VUZI_WINE_ROAMING="$data" "$here/scripts/wine-run.sh" "$exe" --port 0 >"$out" &
pid=$!
port=""
for _ in $(seq 600); do
  # Windows programs end their lines with CR LF.
  port=$(tr -d '\r' <"$out" | sed -n 's|^listening on http://127\.0\.0\.1:\([0-9]*\)$|\1|p')
  [[ -n "$port" ]] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.2
done
[[ -n "$port" ]] || { echo "the bridge did not start: $(cat "$out")" >&2; exit 1; }
url="http://127.0.0.1:$port/invoke/app_info"
refused=$(curl -s -o /dev/null -w '%{http_code}' -X POST -H 'Content-Type: application/json' -d '{}' "$url")
[[ "$refused" == 401 ]] || { echo "a request without the token got $refused" >&2; exit 1; }
answer=$(curl -s -X POST -H 'X-Vuzi-Bridge: check-token' -H 'Content-Type: application/json' -d '{}' "$url")
expected='{"ok":{"name":"NORVALE Vuzi","version":"0.1.38","platform":"windows"}}'
[[ "$answer" == "$expected" ]] || { echo "app_info answered $answer" >&2; exit 1; }
kill -TERM "$pid"
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
if kill -0 "$pid" 2>/dev/null; then echo "the bridge did not stop on SIGTERM" >&2; exit 1; fi
wait "$pid" || true
pid=""
echo "vuzi-bridge.exe: started on port $port, refused the tokenless request, answered app_info, ended"
