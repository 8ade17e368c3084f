#!/usr/bin/env bash
# Builds the fuzz targets (fuzz/: libFuzzer with AddressSanitizer and UBSan, clang) into
# build-fuzz/ and runs them from their seed corpus (fuzz/corpus/NAME).
#   scripts/fuzz.sh build                  build every target
#   scripts/fuzz.sh run NAME [SECONDS]     one target for SECONDS (default 20)
#   scripts/fuzz.sh all [SECONDS]          build, then every target in turn
#   scripts/fuzz.sh list                   the targets' names
# A run never changes the seed corpus: what it finds on the way goes to a throwaway folder
# (or to FUZZ_CORPUS_OUT/NAME when set, to keep it). A crash, leak, sanitizer report or an
# input slower than 10 s fails the run and leaves the input in build-fuzz/findings/NAME/.
# The test command runs each target for about 20 s; a longer run, for example an hour per
# target on all cores:  FUZZ_JOBS=$(nproc) scripts/fuzz.sh all 3600
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$here/build-fuzz"

# One target per fuzz/NAME_fuzz.cpp.
targets() { for f in "$here"/fuzz/*_fuzz.cpp; do f=${f##*/}; echo "${f%_fuzz.cpp}"; done; }

build() {
  CXX=clang++ cmake -S "$here/fuzz" -B "$out" -G Ninja >/dev/null
  cmake --build "$out"
}

run() {
  local name=$1 seconds=${2:-20}
  local bin="$out/fuzz_$name" seeds="$here/fuzz/corpus/$name"
  [[ -x "$bin" ]] || { echo "fuzz: $bin is not built (scripts/fuzz.sh build)" >&2; exit 1; }
  [[ -d "$seeds" ]] || { echo "fuzz: no seed corpus in $seeds" >&2; exit 1; }
  local work keep
  work=$(mktemp -d)
  trap 'rm -rf "$work"' RETURN
  keep="${FUZZ_CORPUS_OUT:+$FUZZ_CORPUS_OUT/$name}"
  keep="${keep:-$work/corpus}"
  mkdir -p "$keep" "$out/findings/$name"
  # The seeds first, read-only; new inputs go to the writable corpus folder.
  local args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536
    -artifact_prefix="$out/findings/$name/" -print_final_stats=1)
  ((${FUZZ_JOBS:-1} > 1)) && args+=(-fork="$FUZZ_JOBS")
  local rc=0
  (cd "$work" && ASAN_OPTIONS="detect_leaks=1" UBSAN_OPTIONS="print_stacktrace=1" \
    "$bin" "${args[@]}" "$keep" "$seeds" >"$work/log" 2>&1) || rc=$?
  if ((rc != 0)); then
    echo "fuzz: $name failed (exit $rc); the input is in $out/findings/$name/" >&2
    tail -n 60 "$work/log" >&2
    return 1
  fi
  local execs
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -1)
  echo "fuzz: $name: ${execs:-?} inputs in ${seconds} s, no finding"
}

case "${1:-}" in
  build) build ;;
  run) shift; run "$@" ;;
  all)
    build
    failed=0
    for t in $(targets); do run "$t" "${2:-20}" || failed=1; done
    exit $failed
    ;;
  list) targets ;;
  *) sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
esac
