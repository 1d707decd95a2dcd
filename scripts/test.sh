#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the host's tests in a release
# build and under AddressSanitizer and UndefinedBehaviorSanitizer, the page script's unit tests
# under two time zones, and the browser tests against the real program.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
jobs=$(nproc)

for preset in release asan; do
  echo "== host tests ($preset)"
  cmake --preset "$preset" >/dev/null
  cmake --build "build/$preset" -j"$jobs"
  ctest --test-dir "build/$preset" -j"$jobs" --output-on-failure --timeout 600
done

echo "== page script tests"
for tz in Asia/Jerusalem UTC; do
  TZ=$tz node --test web/tests/
done

echo "== fuzzing (bounded, over the committed seeds)"
./scripts/fuzz.sh 30

if [ -d e2e ] && ls e2e/*.test.js >/dev/null 2>&1; then
  echo "== browser tests"
  node e2e/run.js
fi
