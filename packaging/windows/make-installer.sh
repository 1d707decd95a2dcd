#!/usr/bin/env bash
# Makes the Windows installer from a cross build: <build-dir>/tikora.exe becomes
# <build-dir>/tikora-setup-<version>.exe, the version read from the build's own configuration.
# The icon is drawn from web/logo.png into the build folder. Prints the installer's path, then
# its size.
#   packaging/windows/make-installer.sh <build-dir>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

if [ $# -ne 1 ]; then
  echo "usage: $0 <build-dir>" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
exe=$build/tikora.exe
[ -f "$exe" ] || { echo "make-installer: $exe is missing; build the windows preset first" >&2; exit 1; }
for tool in makensis convert; do
  command -v "$tool" >/dev/null || { echo "make-installer: $tool is missing (Debian: nsis, imagemagick)" >&2; exit 1; }
done

# The version the program was built with, as the build's cache holds it.
version=$(sed -n 's/^TIKORA_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
if ! [[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]]; then
  echo "make-installer: no version of three numbers in $build/CMakeCache.txt (TIKORA_VERSION='$version')" >&2
  exit 1
fi

out=$build/packaging/windows
mkdir -p "$out"
icon=$out/tikora.ico
# Every size Windows asks for in menus, lists, the taskbar and large desktop icons.
convert "$root/web/logo.png" -filter Lanczos -define icon:auto-resize=256,128,64,48,40,32,24,20,16 "$icon"

setup=$build/tikora-setup-$version.exe
rm -f "$setup"
makensis -V2 -INPUTCHARSET UTF8 \
  "-DVERSION=$version" "-DEXE=$exe" "-DICON=$icon" "-DOUTFILE=$setup" "$here/tikora.nsi" >&2

bytes=$(stat -c %s "$setup")
echo "$setup"
awk -v b="$bytes" 'BEGIN { printf "%d bytes (%.1f MiB)\n", b, b / 1048576 }'
