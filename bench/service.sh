#!/usr/bin/env bash
# The workspace service benchmark (bench/service_bench.mjs): loopback only, bounded in time.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
exec timeout 660 node "$here/bench/service_bench.mjs"
