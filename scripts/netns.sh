#!/bin/sh
# Runs a command in a network namespace of its own with the loopback up: its 127.0.0.1:47925
# (and every other port) belongs to it alone. Needs root.
#   scripts/netns.sh command [argument ...]
exec unshare --net -- sh -c 'ip link set lo up && exec "$@"' sh "$@"
