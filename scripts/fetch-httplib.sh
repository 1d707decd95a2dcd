#!/usr/bin/env bash
# Fetches the HTTP library's whole single header from Debian 12's source package, with Debian's
# patches applied (a security fix among them), into a folder of the build (never into the tree):
#   scripts/fetch-httplib.sh FOLDER        (FOLDER/httplib.h; nothing to do when it is current)
# The machine's apt sources are left alone (scripts/apt-of.sh).
# Both the Linux and the Windows build compile this header into the program.
set -euo pipefail
cd "$(dirname "$0")/.."
dest=$(realpath -m "$1")
httplib_version=0.11.4+ds-1+deb12u1

[ "$(cat "$dest/../httplib.version" 2>/dev/null)" = "$httplib_version" ] && [ -f "$dest/httplib.h" ] && exit 0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(here=$PWD && cd "$work" && "$here/scripts/apt-of.sh" bookworm apt-get source --download-only -qq "cpp-httplib=$httplib_version" >/dev/null)
# Unpacking checks the archives' sums against the .dsc, whose own sum apt checked against the
# signed index. The maintainer's signature on the .dsc cannot be checked without Debian's
# keyring: that warning is only shown when unpacking fails.
if ! dpkg-source -x "$work/cpp-httplib_${httplib_version#*:}.dsc" "$work/unpacked" \
    >"$work/unpack.log" 2>&1; then
  cat "$work/unpack.log" >&2
  exit 1
fi
mkdir -p "$dest"
cp "$work/unpacked/httplib.h" "$dest/httplib.h"
echo "$httplib_version" >"$dest/../httplib.version"
