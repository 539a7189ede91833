#!/usr/bin/env bash
# The Windows zip as a viewer meets it, under wine.
# usage: zip_test.sh build REPO LINUX_BUILD ZIP_BUILD
#          builds the zip from a clean ZIP_BUILD folder and checks what it holds
#        zip_test.sh run REPO LINUX_BUILD ZIP_BUILD
#          unpacks it into a folder whose name has a space and plays morbeku.exe under wine on
#          a virtual display of its own, with a wine prefix of its own and sound on OpenAL
#          Soft's silent device
set -euo pipefail
mode="$1" repo="$2" linux_build="$3" zip_build="$4"
source "$repo/scripts/deps"
source "$repo/tests/windows/wine_session.sh"
# The version as the Linux build has it from the top CMakeLists.txt.
name="morbeku-$(cat "$linux_build/version.txt")-windows-x64"
zip_file="$zip_build/$name.zip"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

if [ "$mode" = build ]; then
    rm -rf "$zip_build"
    printed="$("$repo/scripts/windows" --build "$zip_build" --content "$linux_build" | tail -n 1)"
    [ "$printed" = "$zip_file" ] || fail "scripts/windows printed \"$printed\", not the zip's path"
    [ -f "$zip_file" ] || fail "no $zip_file"
    expected="$(printf '%s\n' \
        "$name/" "$name/README.txt" "$name/config.json" "$name/morbeku.exe" "$name/openal32.dll" \
        "$name/assets/" "$name/assets/black.png" "$name/assets/demo_song.ogg" "$name/assets/font.ttf" \
        "$name/assets/morbeku.png" "$name/assets/music.json" "$name/assets/sprites.json" \
        "$name/assets/textures.json" "$name/assets/tulvo.png" \
        "$name/licences/" "$name/licences/DejaVu-font.txt" "$name/licences/FLAC.txt" \
        "$name/licences/FreeType.txt" "$name/licences/LICENCES.txt" \
        "$name/licences/OpenAL-Soft-LGPL-2.txt" "$name/licences/Ogg.txt" \
        "$name/licences/SFML-license.md" "$name/licences/Vorbis.txt" | sort)"
    actual="$(zipinfo -1 "$zip_file" | sort)"
    [ "$actual" = "$expected" ] || fail "the zip holds:"$'\n'"$actual"$'\n'"not:"$'\n'"$expected"
    work="$(mktemp -d)"
    trap 'rm -rf "$work"' EXIT
    (cd "$work" && unzip -q "$zip_file")
    # The content is the Linux build's, byte for byte.
    for file in config.json assets/black.png assets/tulvo.png assets/morbeku.png \
                assets/demo_song.ogg assets/font.ttf assets/textures.json assets/sprites.json \
                assets/music.json; do
        cmp -s "$work/$name/$file" "$linux_build/show/$file" || fail "$file differs from the Linux build's"
    done
    # The viewer's README names the folder the zip unpacks to.
    grep -qxF "    cd $name"$'\r' "$work/$name/README.txt" || fail "README.txt does not name the folder $name"
    # A GUI program (no console window on a double-click), linked statically: besides the
    # system's own DLLs it needs only the openal32.dll beside it.
    headers="$(x86_64-w64-mingw32-objdump -p "$work/$name/morbeku.exe")"
    grep -q 'Subsystem.*(Windows GUI)' <<<"$headers" || fail "morbeku.exe is not a GUI program"
    dlls="$(sed -n 's/^\s*DLL Name: //p' <<<"$headers" | tr 'A-Z' 'a-z' | sort | tr '\n' ' ')"
    for dll in $dlls; do
        case "$dll" in
            advapi32.dll|gdi32.dll|kernel32.dll|msvcrt.dll|opengl32.dll|user32.dll|winmm.dll|openal32.dll) ;;
            *) fail "morbeku.exe needs $dll (all: $dlls)" ;;
        esac
    done
    # The cross build never looked in the build machine's own headers.
    leaks="$(grep -rl --include='includes_C*.rsp' --include=flags.make -e '/usr/include' "$zip_build" || true)"
    [ -z "$leaks" ] || fail "the cross build's flags name /usr/include: $leaks"
    echo "zip: $(stat -c %s "$zip_file") bytes, $(zipinfo -1 "$zip_file" | wc -l) entries; DLLs: $dlls"
    exit 0
fi

if [ "$mode" = units ]; then
    # The unit tests that need no display, cross-built from a clean folder and run under wine
    # (ctest's emulator), in a wine prefix of their own.
    work="$(mktemp -d)"
    trap 'WINEPREFIX="$work/prefix" wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
    export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    # One wine session for every test: its services start once, with the prefix.
    mkdir -p "$WINEPREFIX"
    wineserver -p
    wineboot --init >/dev/null 2>&1 || true
    rm -rf "$zip_build"
    sfml_args=()
    sfml="$(windows_sfml_source)"
    if [ -n "$sfml" ]; then sfml_args=(-DFETCHCONTENT_SOURCE_DIR_SFML="$sfml"); fi
    cmake -S "$repo" -B "$zip_build" -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64-x86_64.cmake" \
          -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON "${sfml_args[@]}" >/dev/null
    cmake --build "$zip_build" -j"$(nproc)" --target windows_easing_test windows_tween_test windows_config_test windows_asset_list_test >/dev/null
    ctest --test-dir "$zip_build" -L windows --output-on-failure
    exit 0
fi

[ "$mode" = run ] || fail "mode $mode"
[ -f "$zip_file" ] || fail "no $zip_file (the build test makes it)"
work="$(mktemp -d)"
wine_pid=
cleanup() {
    if [ -n "$wine_pid" ]; then kill "$wine_pid" 2>/dev/null || true; fi
    end_wine_session
    stop_virtual_display
    rm -rf "$work"
}
trap cleanup EXIT
start_virtual_display
use_silent_sound "$work"
# One wine session for every run below, which stays until the clean-up ends it: wine's own
# services and its desktop start once, and their lines go out of the show's. On two busy
# cores each start of those has taken minutes.
start_wine_session "$work"

unpacked="$work/un packed"
mkdir -p "$unpacked"
(cd "$unpacked" && unzip -q "$zip_file")
show="$unpacked/$name"

# Plays morbeku.exe in FOLDER until its window is there, presses Escape and waits for it to
# end. Its standard error goes to $work/stderr-LABEL, its status to the variable status.
play_and_escape() {
    local folder="$1" label="$2" window waited=0
    (cd "$folder" && exec wine "$show/morbeku.exe" >"$work/stdout-$label" 2>"$work/stderr-$label") &
    wine_pid=$!
    # A safety net for a hung program only: the window comes within seconds, or on two busy
    # cores, where wine's own services start first, within minutes.
    window="$(timeout 900 xdotool search --sync --name '^Zembrak - MORBEKU$' | head -n 1)" ||
        fail "$label: no window titled \"Zembrak - MORBEKU\" appeared"
    # Windows reads the key's state for the window that has the focus.
    xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
    # Held down until the program has ended: it looks at the key once a frame.
    xdotool keydown Escape
    while kill -0 "$wine_pid" 2>/dev/null && [ "$waited" -lt 1200 ]; do
        sleep 0.25
        waited=$((waited + 1))
    done
    xdotool keyup Escape
    kill -0 "$wine_pid" 2>/dev/null && fail "$label: the show did not end after Escape"
    status=0
    wait "$wine_pid" || status=$?
    wine_pid=
}

play_and_escape "$show" window
[ "$status" -eq 0 ] || fail "after Escape the show ended with status $status; its lines:"$'\n'"$(cat "$work/stderr-window")"
echo "a window titled \"Zembrak - MORBEKU\"; Escape ended it with status 0"

# Runs the Linux build in FOLDER until its window is there, presses Escape, and writes its
# standard error, without the GL driver's one line that only Linux gives, to FILE. SFML's GLX
# context on Xvfb cannot set vertical sync and says so; wine's WGL context can.
linux_lines() {
    local folder="$1" file="$2" pid linux_status=0
    (cd "$folder" && exec "$linux_build/morbeku" 2>"$file.all") &
    pid=$!
    timeout 240 xdotool search --sync --name '^Zembrak - MORBEKU$' >/dev/null || fail "no window from the Linux build"
    xdotool keydown Escape
    wait "$pid" || linux_status=$?
    xdotool keyup Escape
    [ "$linux_status" -eq 0 ] || fail "the Linux build ended with status $linux_status"
    grep -v -x 'Setting vertical sync not supported' "$file.all" >"$file" || true
    [ -s "$file" ] || fail "the Linux build wrote no lines in $folder"
}

# The Windows build's lines in FOLDER (line ends aside) against the Linux build's in a copy.
compare_lines() {
    local folder="$1" label="$2"
    play_and_escape "$folder" "$label"
    [ "$status" -eq 0 ] || fail "$label: the show ended with status $status"
    rm -rf "$work/linux $label"
    cp -r "$folder" "$work/linux $label"
    linux_lines "$work/linux $label" "$work/linux-lines-$label"
    tr -d '\r' <"$work/stderr-$label" >"$work/windows-lines-$label"
    if ! diff -u "$work/linux-lines-$label" "$work/windows-lines-$label" >&2; then
        fail "$label: the Windows build's lines (+) differ from the Linux build's (-)"
    fi
    echo "$label: the Linux build's $(wc -l <"$work/linux-lines-$label") lines"
}

# An empty folder, and the shipped folder with a syntax error in its sprite list.
mkdir -p "$work/empty folder"
compare_lines "$work/empty folder" "empty folder"
cp -r "$show" "$work/broken list"
rm -f "$work/broken list/morbeku.exe" "$work/broken list/openal32.dll"
printf '{ "sprites": { "black": { "texture": "black", ' >"$work/broken list/assets/sprites.json"
compare_lines "$work/broken list" "broken list"
