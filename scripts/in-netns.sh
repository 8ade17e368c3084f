#!/usr/bin/env bash
# Runs a command inside a fresh, throwaway network namespace that holds only loopback and
# the lab addresses given with --addr. Nothing inside can reach the host's networks, and
# the namespace disappears with its last process.
#
#   scripts/in-netns.sh [--addr CIDR]... [--route CIDR,GATEWAY]... [--fleet FILE] -- COMMAND [ARGS...]
#
# --addr   puts an address (e.g. 10.77.0.10/24) on a veth pair inside the namespace
# --route  adds a route to CIDR through GATEWAY (an address on one of the --addr networks)
# --fleet  starts build/bin/vuzi-sim with that fleet file first and stops it afterwards
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

if [[ "${VUZI_NETNS_INSIDE:-}" != "1" ]]; then
  # Re-enter this script in a new network namespace (inside a user namespace when not root).
  flags=(-n)
  [[ $(id -u) -eq 0 ]] || flags=(-r -n)
  exec unshare "${flags[@]}" env VUZI_NETNS_INSIDE=1 bash "$0" "$@"
fi
export VUZI_NETNS_INSIDE=0  # nested calls make their own namespace

addrs=()
routes=()
fleet=""
while (($#)); do
  case "$1" in
    --addr) addrs+=("$2"); shift 2 ;;
    --route) routes+=("$2"); shift 2 ;;
    --fleet) fleet="$2"; shift 2 ;;
    --) shift; break ;;
    *) echo "in-netns: unknown option $1" >&2; exit 2 ;;
  esac
done
(($#)) || { echo "in-netns: no command given" >&2; exit 2; }

ip link set lo up
if ((${#addrs[@]})); then
  ip link add vzlab0 type veth peer name vzlab1
  ip link set vzlab0 up
  ip link set vzlab1 up
  for a in "${addrs[@]}"; do ip addr add "$a" dev vzlab0; done
  for r in "${routes[@]+"${routes[@]}"}"; do ip route add "${r%%,*}" via "${r#*,}" dev vzlab0; done
fi

sim_pid=""
# shellcheck disable=SC2317  # run by the EXIT trap
cleanup() {
  if [[ -n "$sim_pid" ]]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT

if [[ -n "$fleet" ]]; then
  sim_log=$(mktemp)
  "$here/build/bin/vuzi-sim" --fleet "$fleet" >"$sim_log" &
  sim_pid=$!
  for _ in $(seq 100); do
    grep -q serving "$sim_log" 2>/dev/null && break
    kill -0 "$sim_pid" 2>/dev/null || break
    sleep 0.1
  done
  if ! grep -q serving "$sim_log"; then
    echo "in-netns: the simulated drones did not start" >&2; rm -f "$sim_log"; exit 1
  fi
  rm -f "$sim_log"
fi

set +e
"$@"
rc=$?
set -e
exit $rc
