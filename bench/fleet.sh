#!/usr/bin/env bash
# Fleet table benchmark: a lab with a swarm of simulated drones (scripts/lab.sh --swarm), the
# built page in headless Chromium against the headless bridge inside the lab's desktop
# namespace. Prints the table update per poll cycle against the frame budget and the bridge's
# processor time and memory over a minute. Needs root (the lab's namespaces) and a built page.
#
#   sudo bench/fleet.sh [DRONES]      (default 500)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
n=${1:-500}
[[ -f "$here/ui/dist/index.html" ]] || { echo "fleet bench: build the page first (cd ui && npm run build)" >&2; exit 1; }
exec timeout 600 bash "$here/scripts/lab.sh" run --swarm "$n" -- node "$here/bench/ui/fleet-table.mjs" "$n"
