#!/bin/sh
# Runs bench/noise_tick.js, as root in a network of its own so the program's fixed port is
# never shared. Uses build/release/tikora when it is built (E2E_PROGRAM names another).
#   bench/noise_tick.sh [--seconds 10]
set -e
cd "$(dirname "$0")/.."
if [ "$(id -u)" = 0 ] && [ -z "$E2E_OWN_NETWORK" ]; then
  exec unshare --net sh -c 'ip link set lo up && E2E_OWN_NETWORK=1 exec "$0" "$@"' "$0" "$@"
fi
exec node bench/noise_tick.js "$@"
