#!/usr/bin/env bash
# Installs what building and running the program needs, builds it and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh run
. scripts/release-config.sh
configure_release
cmake --build build/release --target tikora
exec build/release/tikora
