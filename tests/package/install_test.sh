#!/usr/bin/env bash
# The package for one Debian release, as a viewer of that release gets it:
#   1. built inside the release's build root (scripts/chroots) from the work tree, as
#      scripts/release builds it, its name and version naming the release;
#   2. installed with apt into a fresh copy of the release's minimal root, beside xvfb, as
#      `apt install ./morbeku_VERSION+debNN_amd64.deb` installs it, with the counts and
#      sizes apt gives;
#   3. checked there with lintian, appstreamcli and desktop-file-validate, without a tag,
#      error, warning or hint;
#   4. played there as an ordinary user with a clean environment, under a virtual display of
#      its own, until Escape: its window comes, and it ends with status 0; then two seconds
#      of video from morbeku-capture, probed.
# usage: install_test.sh RELEASE SOURCE_FOLDER WORK_FOLDER    (RELEASE: 12 or 13; needs root)
set -euo pipefail
number="$1"
source_folder="$2"
work="$3"
source "$source_folder/scripts/deps"
source "$MORBEKU_ROOT/scripts/chroots"

if [ "$(id -u)" -ne 0 ]; then
    echo "install_test.sh: chroot and mount need root" >&2
    exit 1
fi
ensure_packages "${PACKAGE_PACKAGES[@]}"

mkdir -p "$work"
temp="$(mktemp -d "$work/run-XXXXXX")"
fresh="$temp/root"
cleanup() {
    chroot_unmount "$fresh" 2>/dev/null || true
    # Never removed while anything is still mounted in it: /dev is the machine's own.
    if grep -qF " $temp/" /proc/mounts; then
        echo "install_test.sh: $temp still has mounts; left in place" >&2
    else
        rm -rf "$temp"
    fi
}
trap cleanup EXIT

# 1. The package, built as scripts/release builds it, in a folder of this test's own in the
#    mounted build root; it is copied to TEMP/NAME, NAME written to TEMP/deb-name.
build_package() {
    local root="$1" inside="/build-test-$$" version name
    rm -rf "${root:?}$inside" && copy_tree --working "$root$inside/morbeku" || return 1
    # The copy is no checkout: its times are the commit's, as a release's are.
    if ! in_chroot "$root" env SOURCE_DATE_EPOCH="$(source_date_epoch)" bash "$inside/morbeku/scripts/package" \
        --build "$inside/build" --out "$inside/out" >"$temp/package.log" 2>&1; then
        cat "$temp/package.log" >&2
        echo "FAIL: the package did not build in the Debian $number root" >&2
        return 1
    fi
    version="$(cat "$root$inside/build/version.txt")"
    name="morbeku_${version}+deb${number}_amd64.deb"
    if ! cp "$root$inside/out/$name" "$temp/"; then
        echo "FAIL: the Debian $number build made no $name: $(ls "$root$inside/out")" >&2
        return 1
    fi
    echo "$name" >"$temp/deb-name"
    rm -rf "${root:?}$inside"
}
build_root="$(chroot_build "$number" "${BUILD_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}")"
with_root_in_use "$build_root" build_package "$build_root" || exit 1
deb_name="$(cat "$temp/deb-name")"
echo "built: $deb_name, $(stat -c %s "$temp/$deb_name") bytes"
echo "Version: $(dpkg-deb -f "$temp/$deb_name" Version); Depends: $(dpkg-deb -f "$temp/$deb_name" Depends)"

# 2. A fresh system of the release, and the package installed as a viewer installs it.
chroot_fresh "$number" "$fresh"
chroot_mount "$fresh"
cp "$temp/$deb_name" "$fresh/root/"
echo "fresh Debian $number: $(in_chroot "$fresh" dpkg-query -W | wc -l) packages"
in_chroot "$fresh" apt-get update >"$temp/update.log" 2>&1 || { cat "$temp/update.log" >&2; exit 1; }
if ! in_chroot "$fresh" sh -c 'cd /root && apt-get install -y "./$1" xvfb' sh "$deb_name" >"$temp/install.log" 2>&1; then
    tail -n 30 "$temp/install.log" >&2
    echo "FAIL: apt install ./$deb_name failed on a fresh Debian $number" >&2
    exit 1
fi
grep -E 'newly installed|After this operation' "$temp/install.log" | sed 's/^/apt: /'
echo "after the install: $(in_chroot "$fresh" dpkg-query -W | wc -l) packages"
# The checkers and the key presser, after the count.
in_chroot "$fresh" apt-get install -y --no-install-recommends lintian appstream desktop-file-utils xdotool ffmpeg \
    >"$temp/tools.log" 2>&1 || { tail -n 30 "$temp/tools.log" >&2; exit 1; }

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# 3. The checkers of the release itself (appstreamcli fails on an error or a warning and shows
#    its pedantic hints: Debian 13's AppStream 1.0 gives two infos, docs/package.md), lintian as an ordinary user, as it asks to be run.
in_chroot "$fresh" useradd -m viewer
cp "$temp/$deb_name" "$fresh/home/viewer/"
chmod 644 "$fresh/home/viewer/$deb_name"
lintian_tags="$(chroot "$fresh" /usr/bin/env -i su - viewer -c "lintian --info --display-info ./$deb_name" 2>&1)" ||
    fail "lintian failed on Debian $number: $lintian_tags"
[ -z "$lintian_tags" ] || fail "lintian on Debian $number says: $lintian_tags"
in_chroot "$fresh" appstreamcli validate --no-net --pedantic /usr/share/metainfo/org.example.morbeku.metainfo.xml ||
    fail "appstreamcli validate finds fault with the installed metainfo on Debian $number"
desktop_faults="$(in_chroot "$fresh" desktop-file-validate /usr/share/applications/morbeku.desktop 2>&1)" ||
    fail "desktop-file-validate fails on Debian $number: $desktop_faults"
[ -z "$desktop_faults" ] || fail "desktop-file-validate on Debian $number says: $desktop_faults"

# 4. Played by an ordinary user, with nothing of this environment.
cat >"$fresh/home/viewer/play.sh" <<'EOF'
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
morbeku 2>show.err &
show=$!
if ! xdotool search --sync --onlyvisible --name 'Zembrak - MORBEKU' >/dev/null; then
    echo "no window"
    failed=1
fi
sleep 3
xdotool keydown Escape
wait "$show"
status=$?
xdotool keyup Escape
echo "show: exit status $status; its standard error:"
sed 's/^/    /' show.err
[ "$status" -eq 0 ] || failed=1
morbeku-capture --video x.mp4 --from 5 --to 7 || failed=1
ffprobe -v error -show_entries stream=codec_name,width,height,color_primaries:format=duration -of compact x.mp4 || failed=1
kill "$xvfb"
exit "$failed"
EOF
chmod 755 "$fresh/home/viewer/play.sh"
# su - gives the viewer's own login environment; PATH then holds /usr/games.
chroot "$fresh" /usr/bin/env -i TERM=dumb su - viewer -c 'sh ./play.sh' || fail "the installed show did not play to Escape on Debian $number"

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s) on Debian $number" >&2
    exit 1
fi
echo "Debian $number: installed, checked and played"
