#!/usr/bin/env bash
# Installs the Debian package on minimal Debian 12 and Debian 13 systems, as a teacher does, and
# checks that it starts and removes cleanly:
#   scripts/check-install.sh path/to/tikora_*.deb [bookworm|trixie ...]     (default: both)
# Each system is a debootstrap root, made once and kept under $TIKORA_ROOTS (default
# ~/.cache/tikora-roots); each check works on a copy of it, so the kept root stays clean.
# In the copy: `apt install ./tikora_….deb`, then `tikora` started by a normal user under a
# virtual display: the page served on 127.0.0.1:47925, a window of class Tikora mapped by the
# browser; then `apt remove tikora` leaves no file of the package behind.
# Needs root (debootstrap, chroot, namespaces); without it, it says so in one line and ends with
# status 77.
set -euo pipefail
cd "$(dirname "$0")/.."
deb=$(realpath "$1")
shift
releases=("$@")
[ ${#releases[@]} -gt 0 ] || releases=(bookworm trixie)
roots=${TIKORA_ROOTS:-$HOME/.cache/tikora-roots}

if [ "$(id -u)" -ne 0 ] || ! command -v debootstrap >/dev/null || ! scripts/netns.sh true 2>/dev/null; then
  echo "package install check skipped: debootstrap and chroot need root and a network namespace"
  exit 77
fi

# make_root RELEASE: the kept minimal root of that release, made when missing.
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

# in_root DIR command...: runs a command chrooted in DIR, with /proc, /dev and /sys mounted for
# it alone; everything it starts ends with it.
in_root() {
  local dir=$1
  shift
  unshare --mount --pid --fork --kill-child -- sh -c '
    d=$1; shift
    mount -t proc proc "$d/proc" && mount --rbind /dev "$d/dev" && mount --rbind /sys "$d/sys" &&
    cp /etc/resolv.conf "$d/etc/resolv.conf" && exec chroot "$d" "$@"' sh "$dir" "$@"
}

# The check that runs inside the copy, as root there.
read -r -d '' inside <<'CHECK' || true
set -eu
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq xvfb xauth x11-utils curl iproute2 >/dev/null
before=$(mktemp)
find / -xdev -path /proc -prune -o -path /tmp -prune -o -print | sort >"$before"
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
apt-get remove -y -qq tikora >/dev/null
apt-get autoremove -y -qq >/dev/null
after=$(mktemp)
find / -xdev -path /proc -prune -o -path /tmp -prune -o -print | sort >"$after"
left=$(comm -13 "$before" "$after" | grep -v '^/home/teacher\|^/var/\|^/etc/ld.so.cache$\|^/root/' || true)
gone=$(dpkg -L tikora 2>/dev/null || true)
if [ -n "$gone" ]; then echo "dpkg still knows tikora's files"; exit 1; fi
for f in /usr/bin/tikora /usr/share/applications/example.tikora.Tikora.desktop /usr/share/doc/tikora; do
  [ ! -e "$f" ] || { echo "left behind: $f"; exit 1; }
done
echo "removed; new paths outside /var, /home and /root after removal: ${left:-none}"
CHECK

status=0
for release in "${releases[@]}"; do
  echo "-- Debian $release"
  start=$(date +%s)
  make_root "$release" || { echo "could not make the $release root"; status=1; continue; }
  echo "root ready ($(($(date +%s) - start)) s)"
  copy=$(mktemp -d "$roots/$release.check.XXXXXX")
  cp -a "$roots/$release/." "$copy/"
  cp "$deb" "$copy/tmp/tikora.deb"
  printf '%s\n' "$inside" >"$copy/tmp/check.sh"
  if in_root "$copy" /bin/sh /tmp/check.sh; then
    echo "Debian $release: ok ($(($(date +%s) - start)) s)"
  else
    echo "Debian $release: FAILED ($(($(date +%s) - start)) s)"
    status=1
  fi
  # The packages downloaded stay with the kept root: the next check needs no download.
  cp -n "$copy"/var/cache/apt/archives/*.deb "$roots/$release/var/cache/apt/archives/" 2>/dev/null || true
  rm -rf "$copy"
done
exit $status
