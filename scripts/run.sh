#!/usr/bin/env bash
# Sets everything up and runs NORVALE Vuzi on its embedded default: the lab of simulated
# drones (scripts/lab.sh: two local networks, a dual-homed drone, a remote network behind a
# gateway) and the local workspace service, with the application inside the lab's own network
# namespace so that discovery never touches the host's networks.
#
# With a display (DISPLAY or WAYLAND_DISPLAY) the window opens. Without one, the headless
# bridge serves the page and it is forwarded to http://127.0.0.1:8765/ on this machine for
# any browser (the workspace service likewise to 127.0.0.1:8787). Ctrl-C stops everything.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"

if [[ $(id -u) -ne 0 ]]; then
  echo "run: the lab needs network namespaces; run as root (sudo $0)" >&2
  exit 1
fi
bash scripts/setup.sh

lab="vzdemo$$"
pids=()
stop() {
  trap - EXIT INT TERM
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  scripts/lab.sh down "$lab"
}
trap stop EXIT INT TERM
scripts/lab.sh up "$lab"
in_lab() { ip netns exec "$lab-app" "$@"; }

data_home="${XDG_DATA_HOME:-$HOME/.local/share}"
log_dir="$here/.lab/$lab-logs"
mkdir -p "$log_dir"
in_lab env XDG_DATA_HOME="$data_home" node service/dist/main.js --port 8787 --dev-outbox \
  >"$log_dir/service.log" 2>&1 &
pids+=($!)
echo "run: workspace service on 127.0.0.1:8787 (sign-up codes: $log_dir/service.log and the outbox beside its database)"

if [[ ( -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ) && -x build/bin/norvale-vuzi ]]; then
  # The display's socket is a file, so the window reaches it from inside the namespace.
  in_lab env XDG_DATA_HOME="$data_home" build/bin/norvale-vuzi &
  pids+=($!)
  wait "${pids[-1]}"
else
  token=$(head -c 24 /dev/urandom | od -An -tx1 | tr -d ' \n')
  in_lab env XDG_DATA_HOME="$data_home" VUZI_BRIDGE_TOKEN="$token" build/bin/vuzi-bridge --port 8765 --assets ui/dist \
    >"$log_dir/bridge.log" 2>&1 &
  bridge=$!
  pids+=("$bridge")
  for port in 8765 8787; do
    socat "TCP-LISTEN:$port,bind=127.0.0.1,reuseaddr,fork" \
      "EXEC:ip netns exec $lab-app socat STDIO TCP\\:127.0.0.1\\:$port" &
    pids+=($!)
  done
  echo "run: no display; open http://127.0.0.1:8765/ in a browser (Ctrl-C stops)"
  wait "$bridge"
fi
