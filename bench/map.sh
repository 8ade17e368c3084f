#!/usr/bin/env bash
# Map panning benchmark: a lab with a swarm of simulated drones around the map's initial view
# (scripts/lab.sh --swarm), the built page in headless Chromium against the headless bridge
# inside the lab's desktop namespace. Prints the frames per second while the map is dragged
# with the swarm on it, against the sample fleet's dozen drones in the same run. Needs root
# (the lab's namespaces) and a built page.
#
#   sudo bench/map.sh [DRONES] [SECONDS]      (default 500 drones, 5 s of panning)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
n=${1:-500}
[[ -f "$here/ui/dist/index.html" ]] || { echo "map bench: build the page first (cd ui && npm run build)" >&2; exit 1; }
exec timeout 600 bash "$here/scripts/lab.sh" run --swarm "$n" -- node "$here/bench/ui/map-pan.mjs" "$n" "${2:-5}"
