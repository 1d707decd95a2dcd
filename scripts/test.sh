#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the host's tests in a release
# build and under AddressSanitizer and UndefinedBehaviorSanitizer, the page script's unit tests
# under two time zones, every fuzzer for a bounded time, the browser tests against the real
# program, the Debian package with the program unpacked from it, and the Windows build with its
# tests under Wine.
# Every stage runs even when an earlier one failed; the summary at the end tells each one's
# result and time, and the exit status is 1 when any failed.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/utf8-locale.sh
./scripts/install-deps.sh test
. scripts/test-node.sh
use_test_node
echo "node tests on Node.js $(node --version)"
cores=$(nproc)
# Many host tests wait on the program's timers rather than work (the longest sits through the
# 45-second silence twice), so the two presets' suites run side by side, each with as many tests
# at once as there are processors.
ctest_jobs=$cores
fuzz_seconds=${TIKORA_FUZZ_SECONDS:-30}

# Commands that bind 127.0.0.1:47925 get a network of their own where one can be made: as root,
# or in a user namespace of their own where the kernel allows it.
own_net=()
if scripts/netns.sh true 2>/dev/null; then
  own_net=(scripts/netns.sh)
else
  echo "no network namespace can be made here: the tests that bind 127.0.0.1:47925 share the machine's and take turns"
fi

names=()
results=()
started_all=$(date +%s)
# stage "name" command ...: runs one stage, timed; its failure is recorded, not fatal.
stage() {
  local name=$1 start status=0 verdict
  shift
  echo
  echo "== $name"
  start=$(date +%s)
  "$@" || status=$?
  names+=("$name")
  # Status 77: the stage could not run here and said why in one line.
  case $status in
    0) verdict=ok ;;
    77) verdict=skipped ;;
    *) verdict="FAILED ($status)" ;;
  esac
  results+=("$verdict|$(($(date +%s) - start))")
}

host_build() {
  cmake --preset "$1" -DTIKORA_TESTS=ON >/dev/null
  cmake --build "build/$1" -j"$cores"
}
host_tests() {
  "${own_net[@]}" ctest --test-dir "build/$1" -j"$ctest_jobs" --output-on-failure --timeout 600
}
# Both presets' suites at once; each one's output is shown whole after both have ended.
host_tests_both() {
  local logs=build/test-logs status=0 pid
  mkdir -p "$logs"
  host_tests release >"$logs/release.txt" 2>&1 &
  pid=$!
  host_tests asan >"$logs/asan.txt" 2>&1 || status=1
  wait $pid || status=1
  echo "-- release"
  cat "$logs/release.txt"
  echo "-- asan"
  cat "$logs/asan.txt"
  return $status
}
page_tests() {
  local tz status=0
  for tz in Asia/Jerusalem UTC; do
    echo "-- TZ=$tz"
    TZ=$tz node --test --test-reporter=spec web/ || status=1
  done
  return $status
}
package_tests() {
  local deb
  deb=$(scripts/package.sh --no-install) || return 1
  echo "$deb ($(stat -c %s "$deb") bytes)"
  # The tests look names up in both releases' package lists; those are fetched here, since the
  # tests' own network reaches nothing outside.
  scripts/apt-of.sh bookworm true && scripts/apt-of.sh trixie true || return 1
  TIKORA_DEB=$PWD/$deb "${own_net[@]}" node --test --test-reporter=spec packaging/tests/
}
# The package installed, started and removed on minimal Debian 12 and 13 systems; it needs root
# (debootstrap, namespaces), through sudo without a password where that is allowed.
install_check() {
  local deb as_root=()
  deb=$(ls build/release/package/*.deb 2>/dev/null | head -1)
  [ -n "$deb" ] || { echo "no package to check: the package stage made none"; return 1; }
  [ "$(id -u)" -eq 0 ] || ! sudo -n true 2>/dev/null || as_root=(sudo -n)
  "${as_root[@]}" scripts/check-install.sh "$deb"
}

stage "build (release)" host_build release
stage "build (asan)" host_build asan
stage "host tests (release and asan, side by side)" host_tests_both
stage "page script tests" page_tests
stage "fuzzing, ${fuzz_seconds}s per fuzzer over the committed seeds" ./scripts/fuzz.sh "$fuzz_seconds"
# The release build holds the browser tests' program already.
stage "browser tests" node e2e/run.js --no-build
stage "package" package_tests
stage "package installed on Debian 12 and 13" install_check
# It installs what it needs itself (the cross compiler, Wine, NSIS).
stage "windows (cross build, tests under Wine)" ./scripts/build-windows.sh

echo
echo "== summary ($cores processors, $(($(date +%s) - started_all)) s in all)"
failed=0 skipped=0
for i in "${!names[@]}"; do
  IFS='|' read -r verdict seconds <<<"${results[$i]}"
  printf '  %-60s %-12s %5s s\n' "${names[$i]}" "$verdict" "$seconds"
  case $verdict in
    ok) ;;
    skipped) skipped=$((skipped + 1)) ;;
    *) failed=$((failed + 1)) ;;
  esac
done
echo "stages: $((${#names[@]} - failed - skipped)) passed, $skipped skipped, $failed failed"
[ $failed -eq 0 ]
