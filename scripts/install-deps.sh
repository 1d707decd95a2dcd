#!/usr/bin/env bash
# Installs what the build, the tests and the program need. Fast when everything is there.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkg-config
  libcpp-httplib-dev nlohmann-json3-dev zlib1g-dev libcurl4-openssl-dev
  googletest libgtest-dev libgmock-dev
  chromium xdg-utils fonts-dejavu-core culmus fonts-noto-color-emoji
  openssl ca-certificates curl iproute2 tzdata
  clang libclang-rt-14-dev libxml2-dev libreoffice-writer-nogui poppler-utils python3-docx libxml2-utils unzip
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ -f package-lock.json ]; then
  if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
    npm ci --no-audit --no-fund
  fi
fi
