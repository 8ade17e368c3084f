#!/usr/bin/env bash
# Sets everything up and runs NORVALE Vuzi on its embedded default: a lab of simulated
# drones and the local workspace service, all inside a throwaway network namespace so that
# discovery never touches the host's networks.
#
# With a display (DISPLAY or WAYLAND_DISPLAY set) and the desktop program built, the window
# opens. Otherwise the headless bridge serves the page, and the page is forwarded to
# http://127.0.0.1:8765/ on this machine for any browser. Ctrl-C stops everything.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"

if [[ "${1:-}" != "--inside" ]]; then
  bash scripts/setup.sh
  [[ $(id -u) -eq 0 ]] || { echo "run: the lab needs network namespaces; run as root (sudo $0)" >&2; exit 1; }
  state=$(mktemp -d)
  unshare -n bash "$0" --inside "$state" &
  inner=$!
  trap 'kill $inner 2>/dev/null; pkill -P $$ socat 2>/dev/null; wait 2>/dev/null; rm -rf "$state"' EXIT INT TERM
  for _ in $(seq 300); do [[ -f "$state/ready" ]] && break; kill -0 $inner 2>/dev/null || exit 1; sleep 0.1; done
  if [[ -f "$state/headless" ]]; then
    # Carry the page and the workspace service from the lab namespace to this machine's loopback.
    for port in 8765 8787; do
      socat "TCP-LISTEN:$port,bind=127.0.0.1,reuseaddr,fork" \
        "EXEC:nsenter --net=/proc/$inner/ns/net socat STDIO TCP\\:127.0.0.1\\:$port" &
    done
    echo "run: open http://127.0.0.1:8765/ in a browser (Ctrl-C stops)"
  fi
  wait $inner
  exit $?
fi

# --- inside the lab namespace ---
state="$2"
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; }
trap cleanup EXIT INT TERM

ip link set lo up
if [[ -x scripts/lab.sh ]] && scripts/lab.sh --help >/dev/null 2>&1 && [[ "${VUZI_SIMPLE_LAB:-}" != 1 ]]; then
  scripts/lab.sh up-inline
else
  ip link add vzlab0 type veth peer name vzlab1
  ip link set vzlab0 up; ip link set vzlab1 up
  ip addr add 10.77.1.2/24 dev vzlab0
  for i in 11 12 13 14 15 16; do ip addr add "10.77.1.$i/24" dev vzlab0; done
  build/bin/vuzi-sim --fleet sim/fleets/demo.json >/dev/null &
  pids+=($!)
fi

export XDG_DATA_HOME="${XDG_DATA_HOME:-$HOME/.local/share}"
if [[ -f service/dist/main.js ]]; then
  node service/dist/main.js --port 8787 --dev-outbox > "$state/service.log" 2>&1 &
  pids+=($!)
fi

if [[ ( -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ) && -x build/bin/norvale-vuzi ]]; then
  touch "$state/ready"
  build/bin/norvale-vuzi
else
  export VUZI_BRIDGE_TOKEN="${VUZI_BRIDGE_TOKEN:-$(head -c 24 /dev/urandom | od -An -tx1 | tr -d ' \n')}"
  assets=()
  [[ -d ui/dist ]] && assets=(--assets ui/dist)
  build/bin/vuzi-bridge --port 8765 "${assets[@]}" &
  pids+=($!)
  touch "$state/headless" "$state/ready"
  wait "${pids[-1]}"
fi
