#!/usr/bin/env bash
# Sets everything up (packages, npm modules, build) and runs every test suite through CTest:
# unit tests, end-to-end tests in throwaway network namespaces, the workspace service's API
# tests and the page's tests. Exits non-zero when any test fails.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
bash scripts/setup.sh
cd build
# Two jobs: the suites are light, and the machine has two cores.
ctest --output-on-failure -j2 "$@"
