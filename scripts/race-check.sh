#!/usr/bin/env bash
# Runs an end-to-end suite against the ThreadSanitizer build of the bridge and the
# simulated drones (made by scripts/test.sh in build-tsan/). Fails when the suite fails or
# when any data race was reported, and prints the reports.
#   scripts/race-check.sh BIN_DIR -- COMMAND...
set -uo pipefail
bin="$1"
shift
[[ ${1:-} == -- ]] && shift
if [[ ! -x $bin/vuzi-bridge || ! -x $bin/vuzi-sim ]]; then
  echo "race-check: no ThreadSanitizer build in $bin (scripts/test.sh makes it)" >&2
  exit 1
fi
reports="$(mktemp -d)"
trap 'rm -rf "$reports"' EXIT
export VUZI_BIN_DIR="$bin"
# Several I/O threads in the bridge, whatever this machine's default, so that work handed
# between them is watched too.
export VUZI_RUNTIME_THREADS=4
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 log_path=$reports/race suppressions=$here/tests/tsan.supp"
"$@"
rc=$?
if compgen -G "$reports/race*" >/dev/null; then
  echo "race-check: ThreadSanitizer reported:" >&2
  cat "$reports"/race* >&2
  rc=1
fi
exit $rc
