#!/usr/bin/env bash
# Installs everything the project needs (Debian and npm packages) and builds into build/.
# Safe to run again: packages already present are skipped, the build is incremental.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"

debs=(
  build-essential cmake ninja-build pkg-config git libtsan2
  libboost1.81-dev libboost-json1.81-dev libboost-url1.81-dev
  libidn2-dev libsodium-dev libjpeg62-turbo-dev libsqlite3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev
  iproute2 nftables procps psmisc socat curl ca-certificates
  xvfb xauth imagemagick x11-utils
  chromium minisign nmap
  clang libclang-rt-14-dev shellcheck
  g++-mingw-w64-x86-64-posix wine wine64 nsis
  postgresql-15
  nodejs npm
)

# One query for all of them (one per package takes seconds on a busy machine).
declare -A installed=()
while read -r name state; do
  [[ $state == "install ok installed" ]] && installed[$name]=1
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${debs[@]}" 2>/dev/null || true)
missing=()
for p in "${debs[@]}"; do
  [[ -n "${installed[$p]:-}" ]] || missing+=("$p")
done
# Node comes with the machine on some images; only ask apt for it when there is none.
if command -v node >/dev/null 2>&1; then
  tmp=(); for p in "${missing[@]}"; do [[ "$p" == nodejs || "$p" == npm ]] || tmp+=("$p"); done
  missing=("${tmp[@]+"${tmp[@]}"}")
fi
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  sudo_cmd=(); [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  # Another install on the same machine may hold the package lock for a while: wait for it.
  "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=1200 update -qq
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=1200 install -y -qq --no-install-recommends "${missing[@]}"
fi

# npm packages of the page and the workspace service (lock files keep them reproducible).
for d in service ui; do
  if [[ -f "$d/package.json" ]]; then
    if [[ ! -d "$d/node_modules" || "$d/package-lock.json" -nt "$d/node_modules/.package-lock.json" || "$d/package.json" -nt "$d/node_modules/.package-lock.json" ]]; then
      echo "setup: npm packages of $d"
      (cd "$d" && if [[ -f package-lock.json ]]; then npm ci --no-audit --no-fund; else npm install --no-audit --no-fund; fi)
    fi
  fi
done

# A digest of the files a build reads (installed packages, build outputs and the page's tests
# left out): a build whose inputs are unchanged since its last success is skipped.
inputs_digest() {
  find "$@" \( -name node_modules -o -name dist -o -name .dist -o -name test-results -o -path ui/tests \
    -o -path 'ui/*.test.ts' -o -path 'ui/*.test.tsx' \) -prune \
    -o -type f ! -name '*.tmp' -print0 | sort -z | xargs -0 sha256sum | sha256sum | cut -d' ' -f1
}
# build NAME STAMP OUTPUT-CHECK DIR INPUTS...: runs `npm run build` in DIR unless STAMP holds
# the inputs' digest and OUTPUT-CHECK exists; records the digest after a successful build.
build_if_changed() {
  local name=$1 stamp=$2 output=$3 dir=$4 digest
  shift 4
  digest=$(inputs_digest "$@")
  if [[ -e "$output" && -f "$stamp" && "$(cat "$stamp")" == "$digest" ]]; then
    echo "setup: $name unchanged"
    return 0
  fi
  echo "setup: building $name"
  rm -f "$stamp"
  (cd "$dir" && npm run build --silent)
  mkdir -p "$(dirname "$stamp")"
  echo "$digest" >"$stamp"
}

# The page is built before the backend so that the desktop program can embed it. It goes
# into a new folder that dist/ then points at, so a running bridge never loses its files.
if [[ -f ui/package.json ]]; then
  build_if_changed "the page" ui/.dist/inputs.sha256 ui/dist/index.html ui ui service/src/api.ts
fi
if [[ -f service/package.json ]] && grep -q '"build"' service/package.json; then
  build_if_changed "the workspace service" service/dist/.inputs.sha256 service/dist/main.js service \
    service/src service/package.json service/package-lock.json service/tsconfig.json
fi

echo "setup: building the backend"
# Once configured, the build reconfigures itself when a CMake file changes.
if [[ ! -f build/build.ninja || -n "${VUZI_BUILD_TYPE:-}" ]]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE="${VUZI_BUILD_TYPE:-RelWithDebInfo}" >/dev/null
fi
# VUZI_BUILD_TARGETS narrows the build to what a caller needs (the run command: the programs,
# not the tests).
read -r -a targets <<<"${VUZI_BUILD_TARGETS:-}"
cmake --build build ${targets[@]+--target "${targets[@]}"}
