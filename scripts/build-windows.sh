#!/usr/bin/env bash
# Cross-builds the program for Windows and tests it under Wine:
#   build/windows/tikora.exe             the program, one .exe with no DLLs beside it
#   build/windows/tikora_unit_tests.exe  the host's unit tests, run here under Wine
# and, where their recipes exist, the installer and the tests that drive the program under Wine.
# Installs what is missing first (the MinGW-w64 compiler, Wine, NSIS, zlib for MinGW), and fetches
# the HTTP library's whole header from Debian's source package of the version the Linux build
# uses, with Debian's patches applied, into the build folder (never into the tree). The machine's
# apt sources are left alone: the source list is a private one, under the build folder.
#   scripts/build-windows.sh [--no-tests]
set -euo pipefail
cd "$(dirname "$0")/.."
run_tests=1
[ "${1:-}" = --no-tests ] && run_tests=0

build=build/windows
deps=$build/deps
httplib_version=0.11.4+ds-1+deb12u1

packages=(
  g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64 nsis
  cmake ninja-build dpkg-dev googletest nlohmann-json3-dev nodejs
  iproute2 util-linux imagemagick openssl python3
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends -o DPkg::Lock::Timeout=600 "${missing[@]}"
fi

# The HTTP library: Debian's binary package holds only its declarations, its source package the
# whole header. Fetched once per version.
mkdir -p "$deps"
if [ "$(cat "$deps/httplib.version" 2>/dev/null)" != "$httplib_version" ]; then
  apt_dir=$PWD/$deps/apt
  rm -rf "$apt_dir" "$deps/httplib"
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/parts" "$apt_dir/cache/archives/partial" "$apt_dir/src"
  keyring=/usr/share/keyrings/debian-archive-keyring.gpg
  cat >"$apt_dir/sources.list" <<EOF
deb-src [signed-by=$keyring] http://deb.debian.org/debian bookworm main
deb-src [signed-by=$keyring] http://deb.debian.org/debian bookworm-updates main
deb-src [signed-by=$keyring] http://deb.debian.org/debian-security bookworm-security main
EOF
  apt_opts=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=$apt_dir/parts"
    -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -o "APT::Sandbox::User=root")
  apt-get "${apt_opts[@]}" update -qq
  (cd "$apt_dir/src" && apt-get "${apt_opts[@]}" source --download-only -qq "cpp-httplib=$httplib_version" >/dev/null)
  # Unpacking applies Debian's patches (a security fix among them) and checks the archives'
  # sums against the .dsc, whose own sum apt checked against the signed index. The maintainer's
  # signature on the .dsc cannot be checked without Debian's keyring: that warning is only shown
  # when unpacking fails.
  if ! dpkg-source -x "$apt_dir/src/cpp-httplib_${httplib_version#*:}.dsc" "$apt_dir/src/unpacked" \
      >"$apt_dir/unpack.log" 2>&1; then
    cat "$apt_dir/unpack.log" >&2
    exit 1
  fi
  mkdir -p "$deps/httplib"
  cp "$apt_dir/src/unpacked/httplib.h" "$deps/httplib/httplib.h"
  echo "$httplib_version" >"$deps/httplib.version"
  rm -rf "$apt_dir"
fi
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
if [ "$(id -u)" -eq 0 ] && scripts/netns.sh true 2>/dev/null; then own_net=(scripts/netns.sh); fi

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
