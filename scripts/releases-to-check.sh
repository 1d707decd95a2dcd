#!/usr/bin/env bash
# Prints the Debian releases a package built on this machine can be installed on, oldest first,
# of those the package install check knows (Debian 12 and 13). A build takes its C and C++
# library versions from the machine, so a build on Debian 13 needs Debian 13's; on any other
# system every release is checked, and a failure there is the package's.
#   scripts/releases-to-check.sh [os-release file]      (default: /etc/os-release)
# Says on standard error, in one line, which releases are left out and why.
set -euo pipefail
os_release=${1:-/etc/os-release}
releases=(12:bookworm 13:trixie)
id=$(. "$os_release" 2>/dev/null && echo "${ID:-}")
version=$(. "$os_release" 2>/dev/null && echo "${VERSION_ID:-}")
left_out=()
for r in "${releases[@]}"; do
  number=${r%%:*}
  if [ "$id" = debian ] && [[ $version =~ ^[0-9]+$ ]] && [ "$version" -gt "$number" ]; then
    left_out+=("$number")
  else
    echo "${r#*:}"
  fi
done
if [ ${#left_out[@]} -gt 0 ]; then
  names=${left_out[*]}
  echo "not checked on Debian ${names// / and }: a package built on Debian $version needs its newer C and C++ libraries; the package for Debian 12 and 13 is built on Debian 12" >&2
fi
