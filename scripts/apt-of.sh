#!/usr/bin/env bash
# Runs apt-get or apt-cache against one Debian release's archive with a private source list and
# package lists (under build/apt/RELEASE, refreshed once a day), whatever release this machine
# runs; the machine's own apt state is left alone.
#   scripts/apt-of.sh bookworm|trixie apt-cache show chromium
set -euo pipefail
release=$1
shift
dir=$(cd "$(dirname "$0")/.." && pwd)/build/apt/$release
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
opts=(-o "Dir::Etc::SourceList=$dir/sources.list" -o "Dir::Etc::SourceParts=$dir/parts"
  -o "Dir::State::Lists=$dir/lists" -o "Dir::Cache=$dir/cache" -o "Dir::State::status=/dev/null"
  -o "APT::Sandbox::User=$(id -un)")
# Callers side by side (the package tests' files) refresh the lists one at a time.
mkdir -p "$dir"
exec 9>"$dir/.lock"
flock 9
if [ -z "$(find "$dir/lists" -maxdepth 1 -name '*InRelease' -mtime -1 2>/dev/null | head -1)" ]; then
  mkdir -p "$dir/lists/partial" "$dir/parts" "$dir/cache/archives/partial"
  : >"$dir/sources.list"
  for suite in "$release" "$release-updates"; do
    echo "deb [signed-by=$keyring] http://deb.debian.org/debian $suite main" >>"$dir/sources.list"
    echo "deb-src [signed-by=$keyring] http://deb.debian.org/debian $suite main" >>"$dir/sources.list"
  done
  echo "deb [signed-by=$keyring] http://deb.debian.org/debian-security $release-security main" >>"$dir/sources.list"
  echo "deb-src [signed-by=$keyring] http://deb.debian.org/debian-security $release-security main" >>"$dir/sources.list"
  apt-get "${opts[@]}" update -qq
fi
exec 9>&-
exec "$@" "${opts[@]}"
