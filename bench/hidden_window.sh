#!/bin/sh
# Runs bench/hidden_window.js on a display of its own with a window manager (the window must be
# minimisable), and as root in a network of its own, so the program's fixed port is never shared.
#   bench/hidden_window.sh [--minutes 7] [--after 60] [--page-timers]
# Installs what it needs first (a virtual display, openbox, the browser, the pinned Node.js).
set -e
cd "$(dirname "$0")/.."
NODE=node
[ -x node_modules/.bin/node ] && NODE=node_modules/.bin/node
case "$1" in
  --display)
    shift
    openbox >/dev/null 2>&1 &
    sleep 1
    exec "$NODE" --experimental-websocket bench/hidden_window.js "$@" ;;
  --net)
    shift ;;
  *)
    scripts/install-deps.sh bench
    if [ "$(id -u)" = 0 ]; then
      exec unshare --net sh -c 'ip link set lo up && exec "$0" --net "$@"' "$0" "$@"
    fi ;;
esac
exec xvfb-run -a -s '-screen 0 1600x1000x24' "$0" --display "$@"
