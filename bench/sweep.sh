#!/usr/bin/env bash
# Sweep benchmark in a throwaway discovery lab (scripts/lab.sh): our sweep of a lab /24
# against the physical limit and against nmap's connect scan, both measured in this run, then
# with one drone of the lab hung on its identity request.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
exec bash "$here/scripts/lab.sh" run -- "$here/build/bin/vuzi-sweep-bench" "${1:-10.77.1.0/24}" "${2:-3}" "$here/scripts/lab.sh"
