#!/usr/bin/env bash
# Installs what building and running the program needs, builds it and starts it: one line a step,
# the tools' own output in build/logs/.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh run
. scripts/release-config.sh
mkdir -p build/logs
# step "what" log command ...: runs one step with its output in the log, shown only on failure.
step() {
  local what=$1 log=build/logs/$2
  shift 2
  echo "$what"
  if ! "$@" >"$log" 2>&1; then
    tail -n 30 "$log" >&2
    echo "$what failed; the whole output is in $log" >&2
    exit 1
  fi
}
step "configuring the build" configure.log configure_release
step "building the program" build.log cmake --build build/release --target tikora
echo "starting tikora"
exec build/release/tikora
