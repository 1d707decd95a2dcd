#!/usr/bin/env bash
# Builds the release and makes the Debian package of it; prints the path of the .deb.
#   scripts/package.sh [--no-install]   (--no-install: skip the dependency check)
set -euo pipefail
cd "$(dirname "$0")/.."
[ "${1:-}" = --no-install ] || ./scripts/install-deps.sh package >&2
. scripts/release-config.sh
configure_release >&2
cmake --build build/release --target tikora tikora_package_files >&2
rm -rf build/release/package
(cd build/release && cpack -G DEB >&2)
ls build/release/package/*.deb
