#!/usr/bin/env bash
# The lab: a small network of namespaces this script creates and removes itself, holding
# simulated drones. Nothing in it can reach the host's networks, and discovery only ever
# runs inside it.
#
#   scripts/lab.sh up NAME [OPTIONS]        build the lab NAME and start its simulated drones
#   scripts/lab.sh down NAME                stop everything in it and remove its namespaces
#   scripts/lab.sh exec NAME CMD...         run CMD in the app's namespace of lab NAME
#   scripts/lab.sh run [OPTIONS] [--] CMD   up with a fresh name, run CMD in the app's namespace, down
#
#   OPTIONS  --demo          add the demo fleet (sim/fleets/demo.json) and its networks
#            --swarm N       add N drones (1 to 2000) served by one process on one /21
#            --service URL   the workspace service the drones ask for their assigned build
#
# While a lab runs, its drones can be changed from outside the app's namespace:
#
#   scripts/lab.sh drones NAME                          every drone and its state, as JSON
#   scripts/lab.sh power-off NAME DRONE                 cut its power (as /shutdown does)
#   scripts/lab.sh power-on NAME DRONE                  bring a shut-down drone back
#   scripts/lab.sh fault NAME DRONE KEY MODE|clear      e.g. fault NAME kestrel :8080 silent
#   scripts/lab.sh install-fail NAME DRONE on|off       installs fail half-way through the download
#
# DRONE is a drone's name or hardware key. Each simulator's control listens on the loopback
# of the drones' namespace, which the app's namespace cannot reach.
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
# With --demo (see sim/README.md for what each drone shows):
#   a3 10.77.3.2/24  the demo drones, 10.77.3.11 to .20
#   a4 10.77.4.2/24  a lossy radio link: every new connection's first SYN to 10.77.4.21 (skua)
#                    is dropped, so connecting takes a retransmission (about a second)
#   203.0.113.0/24   the "internet" of public drone addresses, reached through 10.77.1.1 and
#                    never swept (not a private network); NAME.pub.norvale.example resolves
#                    to the drone's address there inside N-app (/etc/netns/N-app/hosts).
#                    raven 203.0.113.22 is reachable only there.
# With --swarm N:
#   a9 10.80.0.2/21  N drones from 10.80.0.10 upwards, one process, keys 5a000…0001 onwards
#
# Lab state (fleet files, process ids, logs) lives in .lab/N/.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# VUZI_BIN_DIR picks another build (the race suites use the ThreadSanitizer one).
sim="${VUZI_BIN_DIR:-$here/build/bin}/vuzi-sim"

state_dir() { echo "$here/.lab/$1"; }

# Drone keys of the lab, also read by the tests through lab.env. Their generated names
# (Apex, Pylon, Vertex, Beacon) stay clear of the demo fleet's words, so no two drones of the
# demo read alike.
KEY_ALPHA=a1a1a1a1a1a1a1a1a1a1a1a1a1a1a103
KEY_BRAVO=b2b2b2b2b2b2b2b2b2b2b2b2b2b2b204
KEY_CHARLIE=c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3
KEY_DELTA=d4d4d4d4d4d4d4d4d4d4d4d4d4d4d4d4
KEY_ECHO=e5e5e5e5e5e5e5e5e5e5e5e5e5e5e503

DEMO_FLEET="$here/sim/fleets/demo.json"
PUB_DOMAIN=pub.norvale.example
SWARM_MAX=2000

write_fleets() {  # dir demo
  local dir=$1 demo=$2
  local addr_a='"10.77.1.10", "10.77.2.10"' addr_b='"10.77.1.11"' addr_c='"10.77.2.12"' pub_a="" pub_b="" pub_c=""
  # In the demo the local drones have public addresses too (open them and they answer there).
  if ((demo)); then
    addr_a+=', "203.0.113.31"' pub_a='"pub_address": "203.0.113.31", '
    addr_b+=', "203.0.113.32"' pub_b='"pub_address": "203.0.113.32", '
    addr_c+=', "203.0.113.33"' pub_c='"pub_address": "203.0.113.33", '
  fi
  # Positions around the map's initial view; batteries that last an afternoon.
  local fly='"orbit_m": 250, "speed_ms": 6, "drain_pct_per_min": 0.5'
  cat >"$dir/local.json" <<EOF
{ "drones": [
  { "name": "alpha", "hkey": "$KEY_ALPHA", "addresses": [$addr_a], ${pub_a}"ports": [8080, 8000],
    "interfaces": [{"name": "eth0", "cidr": "10.77.1.10/24"}, {"name": "wlan0", "cidr": "10.77.2.10/24"}],
    "position": [50.4512, 30.5262], $fly },
  { "name": "bravo", "hkey": "$KEY_BRAVO", "addresses": [$addr_b], ${pub_b}"ports": [8080],
    "interfaces": [{"name": "enp3s0", "cidr": "10.77.1.11/24"}], "ifconfig_style": "pre", "ifconfig_mask": "hex",
    "position": [50.4446, 30.5168], $fly },
  { "name": "charlie", "hkey": "$KEY_CHARLIE", "addresses": [$addr_c], ${pub_c}"ports": [8080, 8000],
    "interfaces": [{"name": "wlan0", "cidr": "10.77.2.12/24"}, {"name": "usb0", "cidr": "192.168.200.5/24"}],
    "ifconfig_mask": "hex", "position": [50.4588, 30.5139], $fly }
] }
EOF
  cat >"$dir/remote.json" <<EOF
{ "drones": [
  { "name": "delta", "hkey": "$KEY_DELTA", "addresses": ["192.168.77.20"], "ports": [8080],
    "interfaces": [{"name": "eth0", "cidr": "192.168.77.20/24"}], "position": [50.4351, 30.4843], $fly },
  { "name": "echo", "hkey": "$KEY_ECHO", "addresses": ["192.168.77.21"], "ports": [8080],
    "interfaces": [{"name": "wlan0", "cidr": "192.168.77.21/24"}], "ifconfig_style": "pre", "ifconfig_mask": "hex",
    "position": [50.4366, 30.4889], $fly }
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

started=()  # the simulators `up` started, until wait_sims has seen them ready
start_sim() {  # namespace fleet-file log control-port [service-url]
  local ns=$1 fleet=$2 log=$3 port=$4 service=${5:-} args=()
  args=(--fleet "$fleet" --control "127.0.0.1:$port")
  [[ -n $service ]] && args+=(--service "$service")
  # Where the drones keep the credentials their workspaces gave them, between labs.
  [[ -n ${VUZI_LAB_DRONE_STATE:-} ]] && args+=(--state "$VUZI_LAB_DRONE_STATE")
  ip netns exec "$ns" "$sim" "${args[@]}" >"$log" 2>&1 &
  local pid=$!
  echo "$pid" >>"$(dirname "$fleet")/pids"
  started+=("$pid|$ns|$port|$fleet|$log")
}

# The simulators start side by side; this waits until each listens for control.
wait_sims() {
  local entry pid ns port fleet log
  for entry in "${started[@]+"${started[@]}"}"; do
    IFS='|' read -r pid ns port fleet log <<<"$entry"
    for _ in $(seq 300); do
      grep -q '^control' "$log" 2>/dev/null && break
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    if ! grep -q '^control' "$log" 2>/dev/null; then
      echo "lab: the simulated drones of $fleet did not start:" >&2
      cat "$log" >&2
      return 1
    fi
    echo "$ns $port" >>"$(dirname "$fleet")/controls"
  done
  started=()
}

# The addresses of a swarm: count hosts of 10.80.0.0/21 from .10 on.
swarm_addresses() {
  local n=$1 i h
  for ((i = 0; i < n; i++)); do
    h=$((10 + i))
    echo "10.80.$((h / 256)).$((h % 256))"
  done
}

up_demo() {  # name dir
  local n=$1 dir=$2 app="$1-app" lab="$1-lab" a
  ip link add a3 netns "$app" type veth peer name l3 netns "$lab"
  ip link add a4 netns "$app" type veth peer name l4 netns "$lab"
  ip -n "$app" addr add 10.77.3.2/24 dev a3
  ip -n "$app" addr add 10.77.4.2/24 dev a4
  ip -n "$lab" addr add 10.77.3.1/24 dev l3
  ip -n "$lab" addr add 10.77.4.1/24 dev l4
  for a in $(seq 11 20); do ip -n "$lab" addr add "10.77.3.$a/24" dev l3; done
  ip -n "$lab" addr add 10.77.4.21/24 dev l4
  ip -n "$app" link set a3 up
  ip -n "$app" link set a4 up
  ip -n "$lab" link set l3 up
  ip -n "$lab" link set l4 up
  # A lossy link: the first SYN of every connection to skua is lost, the retransmission passes.
  ip netns exec "$lab" nft -f - <<'EOF'
table ip vzlab {
  set synseen { type ipv4_addr . inet_service; flags dynamic, timeout; timeout 10s; }
  chain input {
    type filter hook input priority 0; policy accept;
    ip daddr 10.77.4.21 tcp flags & (syn | ack) == syn ip saddr . tcp sport @synseen accept
    ip daddr 10.77.4.21 tcp flags & (syn | ack) == syn add @synseen { ip saddr . tcp sport } drop
  }
}
EOF
  # The public addresses: a link of their own in the lab, reached from the app through the
  # gateway. Local delivery in N-lab needs no further hop.
  ip link add p0 netns "$lab" type veth peer name p1 netns "$lab"
  ip -n "$lab" addr add 203.0.113.1/24 dev p0
  for a in $(seq 11 22) 31 32 33; do ip -n "$lab" addr add "203.0.113.$a/24" dev p0; done
  ip -n "$lab" link set p0 up
  ip -n "$lab" link set p1 up
  ip -n "$app" route add 203.0.113.0/24 via 10.77.1.1
  # Host names of the public addresses, seen by everything run with `ip netns exec N-app`.
  mkdir -p "/etc/netns/$app"
  {
    echo "127.0.0.1 localhost"
    echo "::1 localhost"
    local name last
    while read -r name last; do echo "203.0.113.$last $name.$PUB_DOMAIN"; done <<EOF
kestrel 11
osprey 12
merlin 13
harrier 14
talon 15
vulcan 16
condor 17
nimbus 18
petrel 19
shrike 20
raven 22
alpha 31
bravo 32
charlie 33
EOF
  } >"/etc/netns/$app/hosts"
  cp "$DEMO_FLEET" "$dir/demo.json"
  {
    echo "LAB_DEMO=1"
    echo "LAB_DEMO_FLEET=$dir/demo.json"
  } >>"$dir/lab.env"
}

# Every drone of a swarm is a neighbour of the app's adapter, each an entry of the kernel's
# neighbour (ARP) table. That table is one for all namespaces together, and its usual
# ceiling (gc_thresh3, 1024 entries) is below a full swarm with its sweep: an entry in use
# cannot be dropped, so past the ceiling the app's packets to the other drones are never
# sent, sweep after sweep. The lab makes room for two full swarm labs at once with their
# sweeps (a /21 and the /24s), and only ever raises the limits, which stay until reboot.
NEIGH_ROOM=8192
neigh_room() {
  local dir=/proc/sys/net/ipv4/neigh/default name want
  for name in gc_thresh3:$NEIGH_ROOM gc_thresh2:$((NEIGH_ROOM / 2)); do
    want=${name#*:}
    name=${name%%:*}
    if [[ ! -w $dir/$name ]] || { (($(<"$dir/$name") < want)) && ! { echo "$want" >"$dir/$name"; } 2>/dev/null; }; then
      echo "lab: cannot raise $dir/$name (run from the host's namespace as root): a swarm of more than about 1,000 drones is not all reachable" >&2
      return 0
    fi
  done
}

up_swarm() {  # name dir count
  local n=$1 dir=$2 count=$3 app="$1-app" lab="$1-lab"
  if ! [[ $count =~ ^[0-9]+$ ]] || ((count < 1 || count > SWARM_MAX)); then
    echo "lab: --swarm takes 1 to $SWARM_MAX drones" >&2
    return 2
  fi
  neigh_room
  # What the machine's table holds now, for tests that need every drone of the swarm.
  echo "LAB_NEIGHBOURS=$(cat /proc/sys/net/ipv4/neigh/default/gc_thresh3 2>/dev/null || echo 0)" >>"$dir/lab.env"
  ip link add a9 netns "$app" type veth peer name l9 netns "$lab"
  ip -n "$app" addr add 10.80.0.2/21 dev a9
  ip -n "$lab" addr add 10.80.0.1/21 dev l9
  swarm_addresses "$count" | sed 's|^|addr add |; s|$|/21 dev l9|' | ip -n "$lab" -batch -
  ip -n "$app" link set a9 up
  ip -n "$lab" link set l9 up
  cat >"$dir/swarm.json" <<EOF
{ "swarm": { "count": $count, "network": "10.80.0.0/21", "first_host": 10, "name": "swarm", "ports": [8080],
  "position": [50.4501, 30.5234], "spread_m": 9000, "orbit_m": 150, "speed_ms": 5, "drain_pct_per_min": 0.2,
  "avoid_names": ["Kestrel", "Osprey", "Merlin", "Harrier", "Talon", "Vulcan", "Condor", "Nimbus", "Petrel", "Shrike", "Skua", "Raven"] } }
EOF
  echo "LAB_SWARM=$count" >>"$dir/lab.env"
}

up() {
  local n=$1 dir demo=0 swarm=0 service=""
  shift
  while (($#)); do
    case "$1" in
      --demo) demo=1; shift ;;
      --swarm) swarm=${2:-}; shift 2 ;;
      --service) service=${2:-}; shift 2 ;;
      *) echo "lab: unknown option $1" >&2; return 2 ;;
    esac
  done
  dir=$(state_dir "$n")
  [[ -x "$sim" ]] || { echo "lab: build first (missing $sim)" >&2; exit 1; }
  mkdir -p "$dir"
  : >"$dir/pids"
  : >"$dir/controls"
  write_fleets "$dir" "$demo"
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

  ((demo)) && up_demo "$n" "$dir"
  [[ $swarm != 0 ]] && up_swarm "$n" "$dir" "$swarm"

  start_sim "$lab" "$dir/local.json" "$dir/local.log" 7070 "$service"
  start_sim "$rem" "$dir/remote.json" "$dir/remote.log" 7070 "$service"
  ((demo)) && start_sim "$lab" "$dir/demo.json" "$dir/demo.log" 7071 "$service"
  [[ $swarm != 0 ]] && start_sim "$lab" "$dir/swarm.json" "$dir/swarm.log" 7072 "$service"
  wait_sims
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
  rm -rf "/etc/netns/$n-app" "$dir"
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

# Sends a change to the simulator that serves DRONE and prints the drone's new state.
control() {  # name drone json
  local n=$1 drone=$2 body=$3 dir ns port code out
  dir=$(state_dir "$n")
  [[ -f "$dir/controls" ]] || { echo "lab: no lab named $n" >&2; return 1; }
  out=$(mktemp)
  while read -r ns port; do
    code=$(ip netns exec "$ns" curl -s -o "$out" -w '%{http_code}' -X POST -H 'Content-Type: application/json' \
      --data "$body" "http://127.0.0.1:$port/drones/$drone" || echo 000)
    if [[ $code == 200 ]]; then cat "$out"; echo; rm -f "$out"; return 0; fi
    if [[ $code != 404 ]]; then echo "lab: $drone: $(cat "$out")" >&2; rm -f "$out"; return 1; fi
  done <"$dir/controls"
  rm -f "$out"
  echo "lab: no drone $drone in lab $n" >&2
  return 1
}

list_drones() {
  local n=$1 dir ns port first=1
  dir=$(state_dir "$n")
  [[ -f "$dir/controls" ]] || { echo "lab: no lab named $n" >&2; return 1; }
  echo "["
  while read -r ns port; do
    ((first)) || echo ","
    first=0
    ip netns exec "$ns" curl -s "http://127.0.0.1:$port/drones" | sed 's/^\[//; s/\]$//'
  done <"$dir/controls"
  echo "]"
}

json_text() { printf '"%s"' "$(printf '%s' "$1" | sed 's/\\/\\\\/g; s/"/\\"/g')"; }

cmd=${1:-}
shift || true
case "$cmd" in
  up) up "$@" ;;
  down) down "$1" ;;
  exec) n=$1; shift; [[ ${1:-} == -- ]] && shift; lab_exec "$n" "$@" ;;
  run)
    opts=()
    while (($#)) && [[ $1 == --demo || $1 == --swarm || $1 == --service ]]; do
      if [[ $1 == --demo ]]; then opts+=("$1"); shift; else opts+=("$1" "${2:-}"); shift 2; fi
    done
    [[ ${1:-} == -- ]] && shift
    name="vz$$r$RANDOM"
    trap 'down "$name"' EXIT INT TERM
    up "$name" "${opts[@]+"${opts[@]}"}"
    set +e
    lab_exec "$name" "$@"
    rc=$?
    set -e
    exit $rc
    ;;
  drones) list_drones "$1" ;;
  power-on) control "$1" "$2" '{"power": "on"}' ;;
  power-off) control "$1" "$2" '{"power": "off"}' ;;
  fault)
    if [[ ${4:-} == clear ]]; then control "$1" "$2" "{\"faults\": {$(json_text "$3"): null}}"
    else control "$1" "$2" "{\"faults\": {$(json_text "$3"): $(json_text "${4:?mode}")}}"; fi
    ;;
  install-fail)
    case "${3:-}" in
      on) control "$1" "$2" '{"install_fail": "download"}' ;;
      off) control "$1" "$2" '{"install_fail": null}' ;;
      *) echo "usage: scripts/lab.sh install-fail NAME DRONE on|off" >&2; exit 2 ;;
    esac
    ;;
  *)
    echo "usage: scripts/lab.sh up NAME [--demo] [--swarm N] [--service URL] | down NAME | exec NAME CMD..." >&2
    echo "       scripts/lab.sh run [--demo] [--swarm N] [--service URL] [--] CMD..." >&2
    echo "       scripts/lab.sh drones|power-on|power-off|fault|install-fail NAME ..." >&2
    exit 2
    ;;
esac
