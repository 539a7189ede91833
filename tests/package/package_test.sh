#!/usr/bin/env bash
# The Debian package from end to end.
# usage: package_test.sh SOURCE_FOLDER WORK_FOLDER BUILD_CAPTURE_TOOL BUILD_SHOW_FOLDER BUILD_ICON_FOLDER
#   1. scripts/package, started in WORK_FOLDER and given folders relative to it, builds it
#      there (lintian must find no error or warning);
#   2. its Depends, Recommends, conffiles and file list are what the show needs, and no more;
#   3. it is unpacked with dpkg-deb -x into a temporary root and the show plays from
#      ROOT/usr/games/morbeku under a virtual display of its own until Escape, ending with 0:
#      first as unpacked, with the two lines its links out of the root cost, then with those
#      links resolved inside the root, without a line;
#   4. the capture launcher, run from a folder of the caller's, writes stills and a video
#      there, and the stills are the very pixels that the build's own show gives.
#   On the way: the AppStream entry passes appstreamcli, and the capture tool's help names the
#   installed layout.
set -euo pipefail
source_folder="$1"
work="$2"
build_capture="$3"
build_show="$4"
build_icons="$5"

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# The virtual display and the silent sound device that every test runs with.
source "$source_folder/scripts/deps"

mkdir -p "$work"
temp="$(mktemp -d "$work/run-XXXXXX")"
show_pid=
cleanup() {
    if [ -n "$show_pid" ]; then
        kill "$show_pid" 2>/dev/null || true
    fi
    stop_virtual_display
    rm -rf "$temp"
}
trap cleanup EXIT

# 1. The package, with its folders named relative to the caller's folder, as a user types them.
(cd "$work" && "$source_folder/scripts/package" --build build-release --out out) >"$temp/package.log" 2>&1 || {
    cat "$temp/package.log" >&2
    echo "FAIL: scripts/package failed" >&2
    exit 1
}
deb="$(tail -n 1 "$temp/package.log")"
echo "package: $deb"
work_absolute="$(cd "$work" && pwd)"
# The version is the project's, as the build that made the package wrote it.
version="$(cat "$work_absolute/build-release/version.txt")"
# The package is for the Debian release it is built on, and its version and name say so.
package_version="$version+deb$(. /etc/os-release && echo "$VERSION_ID")"
[ "$deb" = "$work_absolute/out/morbeku_${package_version}_amd64.deb" ] && [ -f "$deb" ] ||
    fail "the package is not in the caller's out/ folder, $work_absolute/out/, but at $deb"
grep -E '^[EWIXP]: ' "$temp/package.log" || echo "lintian: no tags"

# 2. Control fields: the libraries that dpkg-shlibdeps found and the font, nothing to build with.
field() { dpkg-deb -f "$deb" "$1"; }
depends="$(field Depends | tr ',' '\n' | sed -e 's/^ *//' -e 's/ *(.*//' | sort)"
echo "Depends: $(field Depends)"
# SFML's runtime packages carry its version in their names: 2.5 on Debian 12, 2.6 on 13.
sfml="$(dpkg-query -W -f='${Version}' libsfml-dev | sed -E 's/^([0-9]+\.[0-9]+).*/\1/')"
for needed in fonts-dejavu-core "libsfml-graphics$sfml" "libsfml-window$sfml" "libsfml-audio$sfml" \
              "libsfml-system$sfml" libopenal1 libc6 libstdc++6; do
    grep -qx "$needed" <<<"$depends" || fail "Depends lacks $needed"
done
while read -r package; do
    case "$package" in
        fonts-dejavu-core) ;;
        *-dev | gcc* | g++* | cpp* | cmake* | make | pkg-config | libgtest*) fail "Depends names a build tool or -dev package: $package" ;;
        # zlib's runtime library is the one whose package name does not begin with lib.
        lib* | zlib1g) ;;
        *) fail "Depends names something that is not a runtime library: $package" ;;
    esac
done <<<"$depends"
[ "$(field Recommends)" = ffmpeg ] || fail "Recommends is '$(field Recommends)', not ffmpeg"
[ "$(field Section)" = games ] || fail "Section is '$(field Section)', not games"
[ "$(field Package)" = morbeku ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$package_version" ] || fail "Version is '$(field Version)', not $package_version"
mkdir "$temp/control"
dpkg-deb -e "$deb" "$temp/control"
[ "$(cat "$temp/control/conffiles")" = /etc/morbeku/config.json ] ||
    fail "conffiles is '$(cat "$temp/control/conffiles")', not /etc/morbeku/config.json"

# The file list, links with their targets: the programs, the launchers, the show's folder as
# the build makes it (its font a link into fonts-dejavu-core), the settings, the desktop entry,
# its icon, the manual page and the documents; nothing else.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print }' | sort >"$temp/files"
sort >"$temp/expected" <<'EOF'
./etc/morbeku/config.json
./usr/games/morbeku
./usr/games/morbeku-capture
./usr/lib/games/morbeku/morbeku
./usr/lib/games/morbeku/morbeku-capture
./usr/share/applications/morbeku.desktop
./usr/share/doc/morbeku/changelog.gz
./usr/share/doc/morbeku/copyright
./usr/share/games/morbeku/assets/black.png
./usr/share/games/morbeku/assets/demo_song.ogg
./usr/share/games/morbeku/assets/font.ttf -> ../../../fonts/truetype/dejavu/DejaVuSans-Bold.ttf
./usr/share/games/morbeku/assets/morbeku.png
./usr/share/games/morbeku/assets/music.json
./usr/share/games/morbeku/assets/sprites.json
./usr/share/games/morbeku/assets/textures.json
./usr/share/games/morbeku/assets/tulvo.png
./usr/share/games/morbeku/config.json -> /etc/morbeku/config.json
./usr/share/icons/hicolor/128x128/apps/morbeku.png
./usr/share/icons/hicolor/16x16/apps/morbeku.png
./usr/share/icons/hicolor/256x256/apps/morbeku.png
./usr/share/icons/hicolor/32x32/apps/morbeku.png
./usr/share/icons/hicolor/48x48/apps/morbeku.png
./usr/share/icons/hicolor/64x64/apps/morbeku.png
./usr/share/man/man6/morbeku-capture.6.gz -> morbeku.6.gz
./usr/share/man/man6/morbeku.6.gz
./usr/share/metainfo/org.example.morbeku.metainfo.xml
EOF
diff -u "$temp/expected" "$temp/files" || fail "the file list differs from the one expected (- expected, + in the package)"
while read -r path; do
    fail "$path is not mode 755"
done < <(dpkg-deb -c "$deb" | awk '$1 ~ /^-/ && $6 ~ /^\.\/usr\/(lib\/)?games\// && $1 != "-rwxr-xr-x" { print $6 }')

# 3. Unpacked into a root of its own, and played from there until Escape is held. The show
# ends by itself after about three and a half minutes, so waiting for its window needs no time
# limit of its own.
root="$temp/root"
dpkg-deb -x "$deb" "$root"
start_virtual_display || { echo "FAIL: no virtual display" >&2; exit 1; }
use_silent_sound "$temp"
title='Zembrak - MORBEKU'
# Plays the launcher from the root, started in /, with its standard error in the file given,
# and keeps the lines other than SFML's vertical sync line in FILE.lines; fails on a status
# other than 0 or on no window.
play_from_root() {
    local err="$1" what="$2" status=0
    (cd / && exec "$root/usr/games/morbeku") 2>"$err" &
    show_pid=$!
    while kill -0 "$show_pid" 2>/dev/null && ! xdotool search --onlyvisible --name "$title" >/dev/null 2>&1; do
        sleep 0.2
    done
    xdotool search --onlyvisible --name "$title" >/dev/null 2>&1 || fail "$what opened no window"
    xdotool keydown Escape
    wait "$show_pid" || status=$?
    show_pid=
    xdotool keyup Escape
    [ "$status" -eq 0 ] || fail "$what ended with status $status"
    grep -vx 'Setting vertical sync not supported' "$err" >"$err.lines" || true
}

# As it lies, the copy's two links lead out of it (see packaging/morbeku): the settings to
# /etc/morbeku/config.json, the font into the root's share/fonts, which holds nothing. It
# still plays, and says exactly this.
play_from_root "$temp/unpacked.err" "the copy as unpacked"
{
    if [ ! -e /etc/morbeku/config.json ]; then
        echo 'Config.json missing.'
        echo "config.json: Looked for in the folder \"$(realpath "$root/usr/share/games/morbeku")\"."
    fi
    echo 'Failed to load font "assets/font.ttf" (failed to create the font face)'
} >"$temp/unpacked.expected"
diff -u "$temp/unpacked.expected" "$temp/unpacked.err.lines" ||
    fail "the copy as unpacked printed other lines than packaging/morbeku says (- said, + printed)"

# The links resolved as an installed system resolves them, inside the root: the absolute one
# into /etc is pointed at the root's own /etc, and the font that the package depends on is put
# where fonts-dejavu-core puts it.
ln -sfn "$root/etc/morbeku/config.json" "$root/usr/share/games/morbeku/config.json"
mkdir -p "$root/usr/share/fonts/truetype/dejavu"
ln -s /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf "$root/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
[ -f "$root/usr/share/games/morbeku/assets/font.ttf" ] || fail "the font link does not lead to the font inside the root"
cmp -s "$root/etc/morbeku/config.json" "$source_folder/show/config.json" || fail "/etc/morbeku/config.json is not the shipped settings"
# The desktop entry starts the launcher and names the icon, which comes in every size the icon
# theme's folders name, each picture the size its folder says and drawn by the build's own
# generator.
grep -qx 'Exec=/usr/games/morbeku' "$root/usr/share/applications/morbeku.desktop" || fail "the desktop entry does not start /usr/games/morbeku"
grep -qx 'Icon=morbeku' "$root/usr/share/applications/morbeku.desktop" || fail "the desktop entry does not name the icon"
for size in 16 32 48 64 128 256; do
    icon="$root/usr/share/icons/hicolor/${size}x${size}/apps/morbeku.png"
    kind="$(file -b "$icon")"
    echo "icon ${size}x${size}: $kind"
    grep -q "^PNG image data, $size x $size, 8-bit/color RGBA" <<<"$kind" ||
        fail "the ${size}x${size} icon is not a $size x $size RGBA PNG: $kind"
    cmp -s "$icon" "$build_icons/morbeku-$size.png" ||
        fail "the ${size}x${size} icon is not the build's morbeku-$size.png"
done

# The desktop entry as installed passes desktop-file-validate (it prints its faults and hints).
desktop="$root/usr/share/applications/morbeku.desktop"
[ -f "$desktop" ] || fail "the package holds no usr/share/applications/morbeku.desktop"
desktop_faults="$(desktop-file-validate "$desktop" 2>&1)" || fail "desktop-file-validate fails: $desktop_faults"
[ -z "$desktop_faults" ] || fail "desktop-file-validate says: $desktop_faults"

# The AppStream entry passes appstreamcli with no error and no warning (every hint shown), alone
# and in the tree, where its file name must be its id and its launchable the desktop entry;
# it names the package's version with the changelog's date, as the manual page names the version.
metainfo="$root/usr/share/metainfo/org.example.morbeku.metainfo.xml"
appstreamcli validate --no-net --pedantic "$metainfo" || fail "appstreamcli validate finds fault with the metainfo"
appstreamcli validate-tree --no-net --pedantic "$root" || fail "appstreamcli validate-tree finds fault with the package's tree"
release_date="$(zcat "$root/usr/share/doc/morbeku/changelog.gz" |
    sed -n '0,/^ -- /s/^ -- .*>  [A-Za-z]*, \([0-9]*\) \([A-Za-z]*\) \([0-9]*\) .*/\1 \2 \3/p')"
release_date="$(date -d "$release_date" +%F)"
grep -qF "<release version=\"$version\" date=\"$release_date\"/>" "$metainfo" ||
    fail "the metainfo does not name the release $version of $release_date"
grep -qxF '  <launchable type="desktop-id">morbeku.desktop</launchable>' "$metainfo" ||
    fail "the metainfo's launchable is not the desktop entry morbeku.desktop"

zcat "$root/usr/share/man/man6/morbeku.6.gz" | head -n 1 | grep -qF "\"morbeku $version\"" ||
    fail "the manual page does not name morbeku $version: $(zcat "$root/usr/share/man/man6/morbeku.6.gz" | head -n 1)"

# The installed capture tool's help names the installed show's folder, not a build's.
help="$("$root/usr/games/morbeku-capture" --help)" || fail "the packaged capture tool's --help failed"
grep -qF "Plays the show of $(realpath "$root")/usr/share/games/morbeku/ off-screen" <<<"$help" ||
    fail "the packaged capture tool's help does not name its show's folder: $help"
if grep -q 'build/show' <<<"$help"; then
    fail "the packaged capture tool's help speaks of a build: $help"
fi

# Any line of the show's own (settings, lists, font, sprites, song) means the layout is broken.
play_from_root "$temp/show.err" "the show from the package"
if [ -s "$temp/show.err.lines" ]; then
    cat "$temp/show.err.lines" >&2
    fail "the show from the package wrote lines on standard error"
fi

# 4. The capture launcher from a folder of the caller's whose name holds a space, with relative
# file names: the files come out there, and the stills equal the build's.
caller="$temp/caller folder"
mkdir -p "$caller" "$temp/build stills"
moments=(5.5 10.5 23)
args=()
build_args=()
for moment in "${moments[@]}"; do
    args+=(--still "$moment" "still $moment.png")
    build_args+=(--still "$moment" "$temp/build stills/$moment.png")
done
(cd "$caller" && "$root/usr/games/morbeku-capture" "${args[@]}" --video "part of it.mp4" --from 5 --to 5.5) \
    >"$temp/capture.log" 2>&1 || { cat "$temp/capture.log" >&2; fail "the packaged capture tool failed"; }
(cd "$build_show" && "$build_capture" "${build_args[@]}") >"$temp/build-capture.log" 2>&1 ||
    { cat "$temp/build-capture.log" >&2; fail "the build's capture tool failed"; }
for moment in "${moments[@]}"; do
    if [ ! -f "$caller/still $moment.png" ]; then
        fail "no still at $moment s in the caller's folder"
    elif ! cmp -s "$caller/still $moment.png" "$temp/build stills/$moment.png"; then
        fail "the still at $moment s from the package differs from the build's"
    fi
done
[ -s "$caller/part of it.mp4" ] || fail "no video in the caller's folder"
if [ -n "$(find "$root/usr/share/games/morbeku" -newer "$deb" -type f)" ]; then
    fail "the capture tool wrote into the show's folder"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)" >&2
    exit 1
fi
echo "package test passed"
