#!/bin/sh
# Runs a command in a network namespace of its own with the loopback up: its 127.0.0.1:47925
# (and every other port) belongs to it alone. As root directly; otherwise inside a user namespace
# of its own (where the kernel allows unprivileged ones), in which the command is root.
#   scripts/netns.sh command [argument ...]
if [ "$(id -u)" -eq 0 ]; then
  exec unshare --net -- sh -c 'ip link set lo up && exec "$@"' sh "$@"
fi
exec unshare --user --map-root-user --net -- sh -c 'ip link set lo up && exec "$@"' sh "$@"
