#!/usr/bin/env bash
# Sets everything up and runs NORVALE Vuzi on its embedded default: the lab of simulated
# drones (scripts/lab.sh --demo: local networks with a dual-homed drone, a remote network
# behind a gateway, the demo fleet with its public addresses and a lossy link) and the local
# workspace service, with the application inside the lab's own network namespace so that
# discovery never touches the host's networks. The drones ask that service for the builds
# assigned to them.
#
# With a display (DISPLAY or WAYLAND_DISPLAY) the window opens. Without one, the headless
# bridge serves the page and it is forwarded to http://127.0.0.1:8765/ on this machine for
# any browser (the workspace service likewise to 127.0.0.1:8787). Ctrl-C stops everything.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
started=$(date +%s%N)

if [[ $(id -u) -ne 0 ]]; then
  echo "run: the lab needs network namespaces; run as root (sudo $0)" >&2
  exit 1
fi
# The programs this command runs; the test suites are left to scripts/test.sh.
targets="vuzi-bridge vuzi-sim"
[[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]] && targets+=" norvale-vuzi"
VUZI_BUILD_TARGETS="$targets" bash scripts/setup.sh

lab="vzdemo$$"
pids=()
# The service's and the bridge's output: shown when they fail to start, removed at the end.
log_dir=$(mktemp -d "${TMPDIR:-/tmp}/vuzi-run.XXXXXX")
stop() {
  trap - EXIT INT TERM
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  scripts/lab.sh down "$lab"
  rm -rf "$log_dir"
}
# Seconds since the command started, with one decimal.
elapsed() { local ms=$((($(date +%s%N) - started) / 1000000)); printf '%d.%d' $((ms / 1000)) $((ms % 1000 / 100)); }
trap stop EXIT INT TERM
# The service keeps its database in the data folder; the drones keep their credentials beside it.
VUZI_LAB_DRONE_STATE="${XDG_DATA_HOME:-$HOME/.local/share}/com.norvale.vuzi/lab-drones" \
  scripts/lab.sh up "$lab" --demo --service http://10.77.1.2:8787
in_lab() { ip netns exec "$lab-app" "$@"; }

data_home="${XDG_DATA_HOME:-$HOME/.local/share}"
# The service listens on every address of the app's namespace: the page reaches it on
# loopback, the drones on the app's lab address.
in_lab env XDG_DATA_HOME="$data_home" node service/dist/main.js --host 0.0.0.0 --port 8787 \
  --public-url http://127.0.0.1:8787 --dev-outbox \
  >"$log_dir/service.log" 2>&1 &
pids+=($!)
window=0
[[ ( -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ) && -x build/bin/norvale-vuzi ]] && window=1
if ((!window)); then
  # Without a display the headless bridge serves the page; it starts beside the service.
  token=$(head -c 24 /dev/urandom | od -An -tx1 | tr -d ' \n')
  in_lab env XDG_DATA_HOME="$data_home" VUZI_BRIDGE_TOKEN="$token" build/bin/vuzi-bridge --port 8765 --assets ui/dist --service-url http://127.0.0.1:8787 \
    >"$log_dir/bridge.log" 2>&1 &
  bridge=$!
  pids+=("$bridge")
fi
for _ in $(seq 100); do grep -q '^listening on' "$log_dir/service.log" 2>/dev/null && break; sleep 0.1; done
if ! grep -q '^listening on' "$log_dir/service.log" 2>/dev/null; then
  echo "run: the workspace service did not start:" >&2
  cat "$log_dir/service.log" >&2
  exit 1
fi
echo "run: workspace service on 127.0.0.1:8787"

# Codes and links the service mails (sign-up codes, password resets) appear here too.
outbox="$data_home/com.norvale.vuzi/outbox.jsonl"
touch "$outbox"
# shellcheck disable=SC2016  # the program is JavaScript, its ${} are its own
tail -n 0 -F "$outbox" 2>/dev/null | node -e '
  require("readline").createInterface({ input: process.stdin }).on("line", (l) => {
    try {
      const m = JSON.parse(l);
      console.log(`run: ${m.kind} mail for ${m.to}: ${m.code ?? m.link ?? m.subject}`);
    } catch {}
  });' &
pids+=($!)

# A demo account to sign in with (a new password on every run), made while the rest starts.
demo_email="demo@norvale.example"
in_lab node scripts/demo-account.mjs http://127.0.0.1:8787 "$demo_email" >"$log_dir/demo" 2>&1 &
demo_pid=$!
demo_ready() {
  if wait "$demo_pid" && demo_password=$(sed -n 's/^password //p' "$log_dir/demo") && [[ -n $demo_password ]]; then
    echo "run: sign in as $demo_email with the password $demo_password (or create an account: its code shows here)"
  else
    echo "run: could not prepare the demo account; create an account instead (its code shows here)" >&2
  fi
  echo "run: lab $lab: scripts/lab.sh drones|power-on|power-off|fault|install-fail $lab ... changes its drones"
}

if ((window)); then
  # The display's socket is a file, so the window reaches it from inside the namespace.
  demo_ready
  echo "run: started in $(elapsed) s; opening the window"
  in_lab env XDG_DATA_HOME="$data_home" VUZI_SERVICE_URL=http://127.0.0.1:8787 build/bin/norvale-vuzi &
  pids+=($!)
  wait "${pids[-1]}"
else
  for port in 8765 8787; do
    socat "TCP-LISTEN:$port,bind=127.0.0.1,reuseaddr,fork" \
      "EXEC:ip netns exec $lab-app socat STDIO TCP\\:127.0.0.1\\:$port" &
    pids+=($!)
  done
  for _ in $(seq 100); do grep -q '^listening on' "$log_dir/bridge.log" 2>/dev/null && break; sleep 0.1; done
  if ! grep -q '^listening on' "$log_dir/bridge.log" 2>/dev/null; then
    echo "run: the bridge did not start:" >&2
    cat "$log_dir/bridge.log" >&2
    exit 1
  fi
  demo_ready
  echo "run: started in $(elapsed) s"
  echo "run: no display; open http://127.0.0.1:8765/ in a browser (Ctrl-C stops)"
  wait "$bridge"
fi
