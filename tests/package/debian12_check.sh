#!/usr/bin/env bash
# The package on a fresh Debian 12, as a viewer gets it: debootstraps a minbase system into
# ROOT, prints what apt would add for the package (with and without its Recommends, with xvfb,
# and for what scripts/run installs to build the show), installs it with xvfb beside it, plays
# /usr/games/morbeku as an ordinary user under a virtual display until Escape, and renders two
# seconds of video with /usr/games/morbeku-capture. Not a ctest test: it needs root, debootstrap
# and Debian's mirror, and takes some minutes.
# usage: tests/package/debian12_check.sh PACKAGE.deb ROOT   (ROOT must not exist yet)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/deps"

if [ "$#" -ne 2 ] || [ ! -f "$1" ]; then
    echo "usage: $0 PACKAGE.deb ROOT" >&2
    exit 2
fi
deb="$(readlink -f -- "$1")"
root="$2"
if [ -e "$root" ]; then
    echo "$root exists already; give a new folder" >&2
    exit 2
fi
if [ "$(id -u)" -ne 0 ]; then
    echo "debootstrap and chroot need root" >&2
    exit 1
fi
ensure_packages debootstrap

cleanup() {
    if mountpoint -q "$root/proc"; then
        umount "$root/proc"
    fi
}
trap cleanup EXIT

debootstrap --variant=minbase bookworm "$root" >"$root.debootstrap.log" 2>&1 ||
    { tail -n 20 "$root.debootstrap.log" >&2; exit 1; }
# The updates and security suites beside the release, on the mirror debootstrap used.
mirror="$(awk '$1 == "deb" { print $2; exit }' "$root/etc/apt/sources.list")"
{
    echo "deb $mirror bookworm-updates main"
    echo "deb ${mirror%/debian}/debian-security bookworm-security main"
} >>"$root/etc/apt/sources.list"
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount -t proc proc "$root/proc"
in_root() { chroot "$root" env DEBIAN_FRONTEND=noninteractive "$@"; }
in_root apt-get update >/dev/null

cp "$deb" "$root/root/"
local_deb="./$(basename "$deb")"
echo "fresh system: $(in_root dpkg-query -W | wc -l) packages"
# What apt would add, as it says itself (scripts/run installs the build packages, and ffmpeg,
# xvfb and xauth where there is no display; scripts/test the test packages too).
would_add() {
    echo "apt install $*:"
    (in_root sh -c 'cd /root && apt-get install --assume-no "$@"' sh "$@" 2>&1 || true) |
        grep -E 'newly installed|After this operation' | sed 's/^/    /'
}
would_add "$local_deb"
would_add --no-install-recommends "$local_deb"
would_add "$local_deb" xvfb
would_add "${BUILD_PACKAGES[@]}"
would_add "${BUILD_PACKAGES[@]}" ffmpeg xvfb xauth
would_add "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"

in_root sh -c 'cd /root && apt-get install -y "$1" xvfb' sh "$local_deb" >"$root.install.log" 2>&1 ||
    { tail -n 20 "$root.install.log" >&2; exit 1; }
grep -E 'newly installed|After this operation' "$root.install.log"
echo "after the install: $(in_root dpkg-query -W | wc -l) packages"
# Only to press Escape; not counted above.
in_root apt-get install -y xdotool >"$root.xdotool.log" 2>&1 ||
    { tail -n 20 "$root.xdotool.log" >&2; exit 1; }

in_root useradd -m viewer
cat >"$root/home/viewer/play.sh" <<'EOF'
#!/bin/sh
# Plays the installed show until Escape, then renders two seconds of it.
set -u
cd "$HOME"
printf '[general]\ndrivers = null\n' >alsoft.conf
export ALSOFT_CONF="$HOME/alsoft.conf"
# -noreset: xdotool's look for the window comes and goes as a client too, and the server
# must not reset between one of its looks and the show's own connection.
Xvfb -displayfd 3 -noreset -screen 0 1920x1500x24 -nolisten tcp 3>display.txt >xvfb.log 2>&1 &
xvfb=$!
while [ ! -s display.txt ]; do
    kill -0 "$xvfb" || { echo "Xvfb did not start"; exit 1; }
    sleep 0.2
done
export DISPLAY=":$(cat display.txt)"
failed=0
/usr/games/morbeku 2>show.err &
show=$!
xdotool search --sync --onlyvisible --name 'Zembrak - MORBEKU' >/dev/null
sleep 8
xdotool keydown Escape
wait "$show"
status=$?
xdotool keyup Escape
echo "show: exit status $status; its standard error:"
sed 's/^/    /' show.err
[ "$status" -eq 0 ] || failed=1
/usr/games/morbeku-capture --video x.mp4 --from 5 --to 7 || failed=1
ffprobe -v error -show_entries stream=codec_name,width,height:format=duration -of compact x.mp4 || failed=1
kill "$xvfb"
exit "$failed"
EOF
chmod 755 "$root/home/viewer/play.sh"
chroot --userspec=viewer:viewer "$root" env HOME=/home/viewer sh /home/viewer/play.sh
echo "Debian 12 check passed"
