#!/usr/bin/env bash
# Sets everything up (packages, npm modules, build) and runs every test suite through CTest:
# unit tests, end-to-end tests in throwaway network namespaces (also against a
# ThreadSanitizer build), the Windows build's tests under Wine, a short run of every fuzz
# target, the workspace service's API tests and the page's tests. Exits non-zero when any
# test fails.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
bash scripts/setup.sh
# The bridge and the simulated drones once more, built with ThreadSanitizer, for the race_*
# suites: the end-to-end suites again, failing on any data race.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS="-O1 -fsanitize=thread -Wno-tsan" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" >/dev/null
cmake --build build-tsan --target vuzi-bridge vuzi-sim
# The backend's and the bridge's unit tests, the platform layer's table, the bridge and its
# installer as Windows programs (mingw-w64), for the windows_* tests, which run them under
# Wine; only the targets those tests use.
cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DVUZI_BUILD_APP=OFF -DVUZI_BUILD_BENCH=OFF >/dev/null
cmake --build build-windows --target vuzi_core_tests vuzi_bridge_tests vuzi_platform_tests vuzi-bridge vuzi_installer
# The readers once more, built with clang, libFuzzer, ASan and UBSan, for the fuzz_* tests.
bash scripts/fuzz.sh build
cd build
# Two jobs: the suites are light, and the machine has two cores.
ctest --output-on-failure -j2 "$@"
