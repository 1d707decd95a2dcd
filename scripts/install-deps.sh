#!/usr/bin/env bash
# Installs what one purpose needs, and nothing more. Fast when everything is there.
#   scripts/install-deps.sh [run|package|test|bench|windows]      (default: run)
#   scripts/install-deps.sh --list [run|package|test|bench|windows]   prints the Debian packages of that purpose
# run      building the program and running it: compiler, CMake, the libraries, a browser for its
#          windows, the desktop opener and the fonts of the pages. Needs no npm registry.
# package  run, plus what scripts/package.sh uses: icons, shared-library dependencies, .deb checks.
# test     package, plus the test tools: GoogleTest, clang for the fuzzers, document consumers,
#          a virtual display, and the browser-test modules through npm ci.
# bench    test, plus a window manager for the benchmark of a minimised window.
# windows  the Windows cross build and its tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

run_packages=(
  build-essential cmake ninja-build pkg-config
  libssl-dev nlohmann-json3-dev zlib1g-dev libcurl4-openssl-dev
  chromium xdg-utils fonts-dejavu-core culmus fonts-noto-color-emoji fonts-sawarabi-gothic
  ca-certificates tzdata
)
package_packages=(
  dpkg-dev fakeroot imagemagick
  desktop-file-utils appstream lintian
)
test_packages=(
  googletest libgtest-dev libgmock-dev
  openssl curl iproute2 util-linux
  clang libclang-rt-dev libxml2-dev libxml2-utils unzip
  libreoffice-writer-nogui libreoffice-calc-nogui poppler-utils python3-docx
  xvfb xauth x11-utils debootstrap
  nodejs
)
bench_packages=(openbox)
# The Windows build (scripts/build-windows.sh): the cross compiler, Wine, NSIS and what its tests use.
windows_packages=(
  g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64 nsis
  cmake ninja-build dpkg-dev googletest nlohmann-json3-dev nodejs
  iproute2 util-linux imagemagick openssl python3
)
# Debian's Node.js (18 on Debian 12) only runs npm ci; the tests run on the Node.js that npm ci
# installs from package.json (scripts/test-node.sh).

list=0
if [ "${1:-}" = --list ]; then
  list=1
  shift
fi
purpose=${1:-run}
case $purpose in
  run) packages=("${run_packages[@]}") ;;
  package) packages=("${run_packages[@]}" "${package_packages[@]}") ;;
  test)
    packages=("${run_packages[@]}" "${package_packages[@]}" "${test_packages[@]}")
    # Node.js from elsewhere may bring its own npm; Debian's npm is only wanted without one.
    command -v npm >/dev/null 2>&1 || packages+=(npm)
    ;;
  bench)
    packages=("${run_packages[@]}" "${package_packages[@]}" "${test_packages[@]}" "${bench_packages[@]}")
    command -v npm >/dev/null 2>&1 || packages+=(npm)
    ;;
  windows) packages=("${windows_packages[@]}") ;;
  *)
    echo "usage: $0 [--list] [run|package|test|bench|windows]" >&2
    exit 2
    ;;
esac

if [ $list -eq 1 ]; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

# The package manager's output goes to a log; the terminal gets one line, and the log's end when
# the install fails.
log=build/logs/install-deps.log
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  mkdir -p "$(dirname "$log")"
  echo "installing ${#missing[@]} Debian packages (output in $log)"
  if ! { "${sudo_cmd[@]}" apt-get update -qq &&
    "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends -o DPkg::Lock::Timeout=600 "${missing[@]}"; } >"$log" 2>&1; then
    tail -n 20 "$log" >&2
    echo "installing the packages failed; the whole output is in $log" >&2
    exit 1
  fi
fi

if { [ "$purpose" = test ] || [ "$purpose" = bench ]; } && [ -f package-lock.json ]; then
  if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
    npm ci --no-audit --no-fund
  fi
fi
