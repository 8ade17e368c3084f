#!/usr/bin/env bash
# Installs everything the project needs (Debian and npm packages) and builds into build/.
# Safe to run again: packages already present are skipped, the build is incremental.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"

debs=(
  build-essential cmake ninja-build pkg-config git libtsan2
  libboost1.81-dev libboost-json1.81-dev libboost-url1.81-dev
  libidn2-dev libsodium-dev libjpeg62-turbo-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev
  iproute2 nftables procps psmisc socat curl ca-certificates
  xvfb xauth imagemagick x11-utils
  chromium minisign nmap
  clang libclang-rt-14-dev shellcheck
  g++-mingw-w64-x86-64-posix wine wine64
  nodejs npm
)

missing=()
for p in "${debs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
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

# The page is built before the backend so that the desktop program can embed it.
if [[ -f ui/package.json ]]; then
  echo "setup: building the page"
  (cd ui && npm run build --silent)
fi
if [[ -f service/package.json ]] && grep -q '"build"' service/package.json; then
  echo "setup: building the workspace service"
  (cd service && npm run build --silent)
fi

echo "setup: building the backend"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE="${VUZI_BUILD_TYPE:-RelWithDebInfo}" >/dev/null
cmake --build build
