#!/usr/bin/env bash
# The fleet benchmark (bench/bridge_fleet_bench.mjs) inside a throwaway network namespace holding
# 10.78.0.1/18 and one lab address per simulated drone; nothing else is reachable from it.
# FLEET_N drones (default 10000) for FLEET_SECONDS (default 60), after a baseline of
# FLEET_BASELINE_N (100) for FLEET_BASELINE_SECONDS (20). Bounded: ten minutes at most.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [[ "${1:-}" != --inside ]]; then
  exec "$here/scripts/in-netns.sh" --addr 10.78.0.1/18 -- bash "$0" --inside
fi
n=${FLEET_N:-10000}
baseline=${FLEET_BASELINE_N:-100}
((baseline > n)) && n=$baseline
((n <= 16247)) || { echo "fleet: at most 16247 drones fit in 10.78.0.0/18" >&2; exit 2; }
batch=$(mktemp)
trap 'rm -f "$batch"' EXIT
for ((i = 0; i < n; i++)); do
  k=$((i + 9))
  echo "address add 10.78.$((k / 254)).$((k % 254 + 1))/18 dev vzlab0"
done >"$batch"
ip -batch "$batch"
# A desktop session's usual soft descriptor limit; the simulators raise their own as far as
# the hard one allows, and the benchmark holds the bridge to a hard limit of 20,000.
ulimit -Sn 1024
timeout 600 node "$here/bench/bridge_fleet_bench.mjs"
