#!/usr/bin/env bash
# Cross-builds the program for Windows and tests it under Wine:
#   build/windows/tikora.exe             the program, one .exe with no DLLs beside it
#   build/windows/tikora_unit_tests.exe  the host's unit tests, run here under Wine
# and, where their recipes exist, the installer and the tests that drive the program under Wine.
# Installs what is missing first (the MinGW-w64 compiler, Wine, NSIS, zlib for MinGW), and fetches
# the HTTP library's whole header as the Linux build does (scripts/fetch-httplib.sh).
#   scripts/build-windows.sh [--no-tests]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/utf8-locale.sh
run_tests=1
[ "${1:-}" = --no-tests ] && run_tests=0

build=build/windows
deps=$build/deps

./scripts/install-deps.sh windows

# The HTTP library's whole header, from Debian's source package.
scripts/fetch-httplib.sh "$deps/httplib"
# The JSON library is header-only: the cross compiler sees its folder and nothing else of /usr/include.
mkdir -p "$deps/json"
ln -sfn /usr/include/nlohmann "$deps/json/nlohmann"

cmake --preset windows -DTIKORA_TESTS=ON >/dev/null
cmake --build "$build" -j"$(nproc)"
ls -l "$build/tikora.exe" | awk '{print "tikora.exe: " $5 " bytes"}'
[ $run_tests -eq 1 ] || exit 0

# Wine: a prefix of the build's own, made once; no display, no downloads of its extras.
export WINEPREFIX=$PWD/$build/wineprefix
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEDEBUG=-all
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot -i >/dev/null 2>&1
  wineserver -w
fi
# Commands that bind 127.0.0.1:47925 get a network of their own where one can be made (root).
own_net=()
if scripts/netns.sh true 2>/dev/null; then own_net=(scripts/netns.sh); fi

status=0
echo "== unit tests under Wine"
"${own_net[@]}" wine "$build/tikora_unit_tests.exe" --gtest_brief=1 || status=1
wineserver -k 2>/dev/null || true

export TIKORA_WIN_BUILD=$PWD/$build
if [ -f packaging/windows/make-installer.sh ]; then
  echo "== installer"
  bash packaging/windows/make-installer.sh "$build" || status=1
fi
if [ -d packaging/windows/tests ]; then
  # The Wine program's replies are compared with the Linux program's, built here too.
  echo "== the Linux program, to compare with"
  scripts/install-deps.sh run >/dev/null
  cmake --preset release >/dev/null
  cmake --build build/release -j"$(nproc)" --target tikora >/dev/null
  echo "== program tests under Wine"
  . scripts/test-node.sh
  if use_test_node; then
    "${own_net[@]}" node --test --test-reporter=spec packaging/windows/tests/ || status=1
  else
    status=1
  fi
fi
wineserver -k 2>/dev/null || true
exit $status
