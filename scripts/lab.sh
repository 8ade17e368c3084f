#!/usr/bin/env bash
# The discovery lab: a small network of namespaces this script creates and removes itself.
# Nothing in it can reach the host's networks, and discovery only ever runs inside it.
#
#   scripts/lab.sh up NAME        build the lab NAME and start its simulated drones
#   scripts/lab.sh down NAME      stop the drones and remove every namespace of NAME
#   scripts/lab.sh exec NAME CMD  run CMD in the app's namespace of lab NAME
#   scripts/lab.sh run [--] CMD   up with a fresh name, run CMD in the app's namespace, down
#
# Topology (N = lab name):
#
#   N-app  the desktop: adapters a1 10.77.1.2/24 and a2 10.77.2.2/24; a route to
#          192.168.0.0/16 (too wide to sweep) through 10.77.1.1; no default route.
#   N-lab  the local drones' side and the gateway: 10.77.1.1/24 and 10.77.2.1/24 with the
#          drones' addresses on the same links; forwards to the remote network.
#          Drones: alpha 10.77.1.10 + 10.77.2.10 (one drone, two networks), bravo 10.77.1.11,
#          charlie 10.77.2.12. 10.77.1.50 and 10.77.2.50 are hosts without a drone (refused);
#          every other address of both /24s is silent (no host answers at all).
#   N-rem  a remote private network behind the gateway: 192.168.77.1 is the gateway (in N-lab,
#          answers ping), drones delta 192.168.77.20 and echo 192.168.77.21.
#
# Lab state (fleet files, drone process ids, logs) lives in .lab/N/.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
sim="$here/build/bin/vuzi-sim"

state_dir() { echo "$here/.lab/$1"; }

# Drone keys of the lab, also read by the tests through lab.env.
KEY_ALPHA=a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1
KEY_BRAVO=b2b2b2b2b2b2b2b2b2b2b2b2b2b2b2b2
KEY_CHARLIE=c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3
KEY_DELTA=d4d4d4d4d4d4d4d4d4d4d4d4d4d4d4d4
KEY_ECHO=e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5

write_fleets() {
  local dir=$1
  cat >"$dir/local.json" <<EOF
{ "drones": [
  { "name": "alpha", "hkey": "$KEY_ALPHA", "addresses": ["10.77.1.10", "10.77.2.10"], "ports": [8080, 8000],
    "interfaces": [{"name": "eth0", "cidr": "10.77.1.10/24"}, {"name": "wlan0", "cidr": "10.77.2.10/24"}] },
  { "name": "bravo", "hkey": "$KEY_BRAVO", "addresses": ["10.77.1.11"], "ports": [8080],
    "interfaces": [{"name": "enp3s0", "cidr": "10.77.1.11/24"}], "ifconfig_style": "pre", "ifconfig_mask": "hex" },
  { "name": "charlie", "hkey": "$KEY_CHARLIE", "addresses": ["10.77.2.12"], "ports": [8080, 8000],
    "interfaces": [{"name": "wlan0", "cidr": "10.77.2.12/24"}, {"name": "usb0", "cidr": "192.168.200.5/24"}],
    "ifconfig_mask": "hex" }
] }
EOF
  cat >"$dir/remote.json" <<EOF
{ "drones": [
  { "name": "delta", "hkey": "$KEY_DELTA", "addresses": ["192.168.77.20"], "ports": [8080],
    "interfaces": [{"name": "eth0", "cidr": "192.168.77.20/24"}] },
  { "name": "echo", "hkey": "$KEY_ECHO", "addresses": ["192.168.77.21"], "ports": [8080],
    "interfaces": [{"name": "wlan0", "cidr": "192.168.77.21/24"}], "ifconfig_style": "pre", "ifconfig_mask": "hex" }
] }
EOF
  cat >"$dir/lab.env" <<EOF
LAB_NAME=$(basename "$dir")
LAB_KEY_ALPHA=$KEY_ALPHA
LAB_KEY_BRAVO=$KEY_BRAVO
LAB_KEY_CHARLIE=$KEY_CHARLIE
LAB_KEY_DELTA=$KEY_DELTA
LAB_KEY_ECHO=$KEY_ECHO
EOF
}

start_sim() {  # namespace fleet-file log
  ip netns exec "$1" "$sim" --fleet "$2" >"$3" 2>&1 &
  local pid=$!
  echo "$pid" >>"$(dirname "$2")/pids"
  for _ in $(seq 100); do
    grep -q serving "$3" 2>/dev/null && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "lab: the simulated drones of $2 did not start:" >&2
  cat "$3" >&2
  return 1
}

up() {
  local n=$1 dir
  dir=$(state_dir "$n")
  [[ -x "$sim" ]] || { echo "lab: build first (missing $sim)" >&2; exit 1; }
  mkdir -p "$dir"
  : >"$dir/pids"
  write_fleets "$dir"
  local app="$n-app" lab="$n-lab" rem="$n-rem"
  ip netns add "$app"
  ip netns add "$lab"
  ip netns add "$rem"
  for ns in "$app" "$lab" "$rem"; do ip -n "$ns" link set lo up; done

  # Two adapters of the desktop, each a link into the lab namespace.
  ip link add a1 netns "$app" type veth peer name l1 netns "$lab"
  ip link add a2 netns "$app" type veth peer name l2 netns "$lab"
  ip -n "$app" addr add 10.77.1.2/24 dev a1
  ip -n "$app" addr add 10.77.2.2/24 dev a2
  ip -n "$lab" addr add 10.77.1.1/24 dev l1
  ip -n "$lab" addr add 10.77.2.1/24 dev l2
  for a in 10.77.1.10 10.77.1.11 10.77.1.50; do ip -n "$lab" addr add "$a/24" dev l1; done
  for a in 10.77.2.10 10.77.2.12 10.77.2.50; do ip -n "$lab" addr add "$a/24" dev l2; done
  # Addresses must be usable at once (no duplicate-address wait on these links).
  for l in a1 a2; do ip -n "$app" link set "$l" up; done
  for l in l1 l2; do ip -n "$lab" link set "$l" up; done
  ip -n "$app" route add 192.168.0.0/16 via 10.77.1.1

  # The remote network behind the gateway.
  ip link add g0 netns "$lab" type veth peer name r0 netns "$rem"
  ip -n "$lab" addr add 192.168.77.1/24 dev g0
  ip -n "$rem" addr add 192.168.77.20/24 dev r0
  ip -n "$rem" addr add 192.168.77.21/24 dev r0
  ip -n "$lab" link set g0 up
  ip -n "$rem" link set r0 up
  ip -n "$rem" route add default via 192.168.77.1
  ip netns exec "$lab" sysctl -qw net.ipv4.ip_forward=1

  start_sim "$lab" "$dir/local.json" "$dir/local.log"
  start_sim "$rem" "$dir/remote.json" "$dir/remote.log"
}

down() {
  local n=$1 dir ns pid pids=()
  dir=$(state_dir "$n")
  # The simulated drones it started, and whatever else still runs inside the lab's
  # namespaces (the app, a bridge or a service started with `exec`): nothing outlives the
  # lab's networks.
  if [[ -f "$dir/pids" ]]; then mapfile -t pids < <(grep . "$dir/pids" || true); fi
  for ns in "$n-app" "$n-lab" "$n-rem"; do
    while read -r pid; do pids+=("$pid"); done < <(ip netns pids "$ns" 2>/dev/null || true)
  done
  for pid in "${pids[@]+"${pids[@]}"}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]+"${pids[@]}"}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
  done
  for ns in "$n-app" "$n-lab" "$n-rem"; do ip netns del "$ns" 2>/dev/null || true; done
  rm -rf "$dir"
}

lab_exec() {
  local n=$1
  shift
  # The app's side runs with the lab's facts in its environment; VUZI_NETNS_INSIDE tells
  # the test harness it is inside a namespace made for it.
  set -a
  # shellcheck disable=SC1091
  source "$(state_dir "$n")/lab.env"
  set +a
  export LAB_DIR
  LAB_DIR=$(state_dir "$n")
  ip netns exec "$n-app" env VUZI_NETNS_INSIDE=0 "$@"
}

cmd=${1:-}
shift || true
case "$cmd" in
  up) up "$1" ;;
  down) down "$1" ;;
  exec) n=$1; shift; [[ ${1:-} == -- ]] && shift; lab_exec "$n" "$@" ;;
  run)
    [[ ${1:-} == -- ]] && shift
    name="vz$$r$RANDOM"
    trap 'down "$name"' EXIT INT TERM
    up "$name"
    set +e
    lab_exec "$name" "$@"
    rc=$?
    set -e
    exit $rc
    ;;
  *) echo "usage: scripts/lab.sh up|down NAME | exec NAME CMD... | run [--] CMD..." >&2; exit 2 ;;
esac
