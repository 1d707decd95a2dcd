#!/usr/bin/env bash
# Installs the Debian package on minimal Debian 12 and Debian 13 systems, as a teacher does, and
# checks that it starts and removes cleanly:
#   scripts/check-install.sh path/to/tikora_*.deb [bookworm|trixie ...]
# (default: both, or on a newer Debian those a package built there can serve: releases-to-check.sh)
# Each system is a debootstrap root, made once and kept under $TIKORA_ROOTS (default
# ~/.cache/tikora-roots) with its package lists refreshed daily; each check works on an overlay
# of it, so the kept root stays clean. In the overlay: `apt install ./tikora_….deb`, then `tikora` started by a normal user under a
# virtual display: the page served on 127.0.0.1:47925, a window of class Tikora mapped by the
# browser; then `apt remove tikora` leaves no file of the package behind.
# Needs root (debootstrap, namespaces); without it, it says so in one line and ends with status
# 77, which the test command counts as skipped.
set -euo pipefail
cd "$(dirname "$0")/.."
deb=$(realpath "$1")
shift
releases=("$@")
if [ ${#releases[@]} -eq 0 ]; then
  # Those a package built here can serve; the ones left out are named in one line.
  mapfile -t releases < <(scripts/releases-to-check.sh)
  [ ${#releases[@]} -gt 0 ] || exit 77
fi
roots=${TIKORA_ROOTS:-$HOME/.cache/tikora-roots}

if [ "$(id -u)" -ne 0 ]; then
  echo "package install check skipped: debootstrap and the systems' namespaces need root (or sudo without a password)"
  exit 77
fi
if ! command -v debootstrap >/dev/null || ! unshare --mount --pid --net --fork true 2>/dev/null; then
  echo "package install check skipped: debootstrap or mount, process and network namespaces are missing here"
  exit 77
fi

# make_root RELEASE: the kept minimal root of that release, made when missing, with a normal user
# and the check's own tools (virtual display, X clients, curl).
make_root() {
  local root=$roots/$1
  [ -f "$root/.complete" ] && return 0
  rm -rf "$root.new"
  mkdir -p "$roots"
  debootstrap --variant=minbase "$1" "$root.new" http://deb.debian.org/debian >"$roots/$1.log" 2>&1 ||
    { tail -5 "$roots/$1.log" >&2; return 1; }
  echo "deb http://deb.debian.org/debian-security $1-security main" >>"$root.new/etc/apt/sources.list"
  echo "deb http://deb.debian.org/debian $1-updates main" >>"$root.new/etc/apt/sources.list"
  chroot "$root.new" useradd -m -s /bin/sh teacher
  touch "$root.new/.complete"
  mv "$root.new" "$root"
}

# refresh_root RELEASE: the kept root's package lists brought up to date once a day (the check
# itself then needs no update), and the check's tools installed there once.
refresh_root() {
  local root=$roots/$1
  [ -f "$root/.tools" ] && [ -z "$(find "$root/.tools" -mmin +1440)" ] && return 0
  in_root "$root" sh -c 'export DEBIAN_FRONTEND=noninteractive; apt-get update -qq &&
    apt-get install -y -qq xvfb xauth x11-utils curl iproute2 procps && apt-get upgrade -y -qq' \
    >"$roots/$1.refresh.log" 2>&1 || { tail -5 "$roots/$1.refresh.log" >&2; return 1; }
  touch "$root/.tools"
}

# in_root DIR command...: runs a command with DIR as its root, with /proc, /dev and /sys mounted
# for it alone; everything it starts ends with it. DIR becomes the root of a mount namespace of
# its own (pivot_root) rather than a chroot: the kernel refuses user namespaces to a chrooted
# process, and the browser's sandbox needs them.
in_root() {
  local dir=$1
  shift
  cp /etc/resolv.conf "$dir/etc/resolv.conf"
  mkdir -p "$dir/.host"
  unshare --mount --pid --fork --kill-child -- sh -c '
    d=$1; shift
    mount --bind "$d" "$d" && mount -t proc proc "$d/proc" && mount --rbind /dev "$d/dev" &&
      mount --rbind /sys "$d/sys" && cd "$d" && pivot_root . .host &&
      exec /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin \
        sh -c "umount -l /.host && rmdir /.host && exec \"\$@\"" sh "$@"' sh "$dir" "$@"
}

# The check that runs inside the copy, as root there.
read -r -d '' inside <<'CHECK' || true
set -eu
export DEBIAN_FRONTEND=noninteractive
# Every path of the system, but the ones that change on their own.
paths() { find / -xdev \( -path /proc -o -path /tmp -o -path /var/cache -o -path /var/log \) -prune -o -print | sort; }
paths >/tmp/before
t0=$(date +%s)
apt install -y -qq /tmp/tikora.deb >/tmp/install.log 2>&1 || { tail -20 /tmp/install.log; exit 1; }
echo "installed with its dependencies in $(( $(date +%s) - t0 )) s"
cat >/tmp/run.sh <<'RUN'
#!/bin/sh
# As the teacher, under the virtual display: start tikora, fetch its page, find its window.
tikora >/tmp/tikora.out 2>&1 &
for i in $(seq 1 60); do curl -fsS -o /tmp/page.html http://127.0.0.1:47925/ 2>/dev/null && break; sleep 0.5; done
grep -q ZorvekTikora /tmp/page.html || { echo "no page on 127.0.0.1:47925"; exit 1; }
echo "page served"
for i in $(seq 1 60); do
  for w in $(xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p'); do
    if xprop -id "$w" WM_CLASS 2>/dev/null | grep -q '"Tikora"$'; then
      echo "window of class Tikora: $(xprop -id "$w" WM_CLASS)"
      touch /tmp/window-seen
      exit 0
    fi
  done
  sleep 0.5
done
echo "no window of class Tikora"; cat /tmp/tikora.out; ls -la ~/.cache/ZorvekTikora 2>&1; ps -ef | grep -c chrom; exit 1
RUN
chmod 755 /tmp/run.sh
# The program's port in a network of its own: another 127.0.0.1:47925 on this machine stays apart.
unshare --net -- sh -c 'ip link set lo up && su teacher -c "xvfb-run -a /tmp/run.sh"; pkill -u teacher; true'
[ -f /tmp/window-seen ] || exit 1
sleep 1
dpkg -L tikora >/tmp/package-files
t0=$(date +%s)
apt remove -y -qq tikora >/tmp/remove.log 2>&1 || { tail -20 /tmp/remove.log; exit 1; }
apt-get autoremove -y -qq >>/tmp/remove.log 2>&1
echo "removed in $(( $(date +%s) - t0 )) s"
# Nothing the package installed stays, but the folders other packages share.
left=$(while read -r f; do [ -e "$f" ] && [ ! -d "$f" ] && echo "$f"; done </tmp/package-files || true)
[ -z "$left" ] || { echo "files of the package left behind:"; echo "$left"; exit 1; }
# Nor anything of its name that no package owns (the teacher's data in the home aside): the
# package has no scripts of its own, the caches other packages' triggers rebuild are theirs.
cat /var/lib/dpkg/info/*.list | sort -u >/tmp/owned
paths >/tmp/after
made=$(comm -13 /tmp/before /tmp/after | grep -v '^/home/teacher' | grep -i tikora | comm -23 - /tmp/owned || true)
[ -z "$made" ] || { echo "paths of the package's name left behind:"; echo "$made"; exit 1; }
echo "removed cleanly: no file of the package is left"
CHECK

status=0
for release in "${releases[@]}"; do
  echo "-- Debian $release"
  start=$(date +%s)
  make_root "$release" && refresh_root "$release" || { echo "could not make the $release root"; status=1; continue; }
  echo "root ready ($(($(date +%s) - start)) s)"
  # The check works on an overlay of the kept root: its changes go to a folder of their own.
  work=$(mktemp -d "$roots/$release.check.XXXXXX")
  mkdir "$work/upper" "$work/work" "$work/root"
  mount -t overlay overlay -o "lowerdir=$roots/$release,upperdir=$work/upper,workdir=$work/work" "$work/root"
  cp "$deb" "$work/root/tmp/tikora.deb"
  printf '%s\n' "$inside" >"$work/root/tmp/check.sh"
  # dpkg skips its syncs in the throwaway copy: the install is the same, only faster.
  echo force-unsafe-io >"$work/root/etc/dpkg/dpkg.cfg.d/check-unsafe-io"
  if in_root "$work/root" /bin/sh /tmp/check.sh; then
    echo "Debian $release: ok ($(($(date +%s) - start)) s)"
  else
    echo "Debian $release: FAILED ($(($(date +%s) - start)) s)"
    status=1
  fi
  umount "$work/root"
  # The packages downloaded stay with the kept root: the next check needs no download.
  cp -n "$work"/upper/var/cache/apt/archives/*.deb "$roots/$release/var/cache/apt/archives/" 2>/dev/null || true
  rm -rf "$work"
done
exit $status
