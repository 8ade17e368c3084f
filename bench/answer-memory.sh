#!/usr/bin/env bash
# The answer-memory benchmark (bench/answer_memory_bench.mjs) inside a throwaway network
# namespace holding 10.77.10.1/24 and the 36 drones' addresses 10.77.10.10 to .45; nothing
# else is reachable from it. MEMORY_SECONDS (default 20) per phase; bounded: five minutes.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
args=(--addr 10.77.10.1/24)
for ((i = 10; i < 46; i++)); do args+=(--addr "10.77.10.$i/24"); done
exec "$here/scripts/in-netns.sh" "${args[@]}" -- timeout 300 node "$here/bench/answer_memory_bench.mjs"
