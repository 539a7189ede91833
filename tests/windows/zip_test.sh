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
        "$name/licences/SFML-license.md" "$name/licences/Vorbis.txt" \
        "$name/licences/nlohmann-JSON.txt" "$name/licences/MinGW-w64-runtime.txt" \
        "$name/licences/GCC-runtime.txt" "$name/licences/stb_image.txt" | sort)"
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
    # LICENCES.txt names every other file of licences/, and the libraries linked in that have
    # a notice of their own; each notice holds its library's licence text.
    for file in "$work/$name/licences/"*; do
        base="$(basename "$file")"
        [ "$base" = LICENCES.txt ] || grep -qF "$base" "$work/$name/licences/LICENCES.txt" ||
            fail "LICENCES.txt does not name $base"
    done
    for library in 'nlohmann JSON' winpthreads MinGW-w64 FreeType libogg libvorbis libFLAC stb_image minimp3 \
                   'OpenAL Soft' SFML DejaVu GCC; do
        grep -qF "$library" "$work/$name/licences/LICENCES.txt" || fail "LICENCES.txt does not name $library"
    done
    grep -q 'Permission is hereby granted, free of charge' "$work/$name/licences/nlohmann-JSON.txt" ||
        fail "nlohmann-JSON.txt holds no MIT licence"
    grep -q 'mingw-w64-libraries/winpthreads' "$work/$name/licences/MinGW-w64-runtime.txt" ||
        fail "MinGW-w64-runtime.txt does not cover winpthreads"
    grep -q 'GCC RUNTIME LIBRARY EXCEPTION' "$work/$name/licences/GCC-runtime.txt" ||
        fail "GCC-runtime.txt holds no runtime library exception"
    grep -q 'ALTERNATIVE A - MIT License' "$work/$name/licences/stb_image.txt" || fail "stb_image.txt holds no licence"
    # The shipped exe carries no debug information, only a link to the file beside the
    # build's exe that holds it, whose checksum it names.
    sections="$(x86_64-w64-mingw32-objdump -h "$work/$name/morbeku.exe")"
    if grep -qE ' \.debug_| \.zdebug_' <<<"$sections"; then fail "the zip's morbeku.exe carries debug sections"; fi
    grep -q ' \.gnu_debuglink ' <<<"$sections" || fail "the zip's morbeku.exe has no .gnu_debuglink"
    [ -f "$zip_build/morbeku.exe.debug" ] || fail "the build keeps no morbeku.exe.debug"
    grep -q ' \.debug_info ' <<<"$(x86_64-w64-mingw32-objdump -h "$zip_build/morbeku.exe.debug")" ||
        fail "morbeku.exe.debug holds no debug information"
    x86_64-w64-mingw32-objcopy --dump-section .gnu_debuglink="$work/debuglink" "$work/$name/morbeku.exe" "$work/dumped.exe"
    python3 - "$work/debuglink" "$zip_build/morbeku.exe.debug" <<'EOF'
import struct, sys, zlib
link = open(sys.argv[1], "rb").read()
name = link[:link.index(b"\0")].decode()
crc = struct.unpack_from("<I", link, len(link) - 4)[0]
actual = zlib.crc32(open(sys.argv[2], "rb").read()) & 0xffffffff
print("debug link: %s, checksum %08x" % (name, crc))
if name != "morbeku.exe.debug" or crc != actual:
    sys.exit("FAIL: the debug link names %s with checksum %08x, not morbeku.exe.debug with %08x" % (name, crc, actual))
EOF
    cmp -s "$work/$name/morbeku.exe" "$zip_build/morbeku.exe" || fail "the zip's morbeku.exe is not the build's"
    # The cross build never looked in the build machine's own headers.
    leaks="$(grep -rl --include='includes_C*.rsp' --include=flags.make -e '/usr/include' "$zip_build" || true)"
    [ -z "$leaks" ] || fail "the cross build's flags name /usr/include: $leaks"
    echo "zip: $(stat -c %s "$zip_file") bytes, $(zipinfo -1 "$zip_file" | wc -l) entries; DLLs: $dlls;" \
         "morbeku.exe $(stat -c %s "$work/$name/morbeku.exe") bytes, its debug file $(stat -c %s "$zip_build/morbeku.exe.debug")"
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

# Plays morbeku.exe (the unpacked one, or EXE) in FOLDER until its window is there, presses
# Escape and waits for it to end. Its standard error goes to $work/stderr-LABEL, its status to
# the variable status.
play_and_escape() {
    local folder="$1" label="$2" exe="${3:-$show/morbeku.exe}" window waited=0
    (cd "$folder" && exec wine "$exe" >"$work/stdout-$label" 2>"$work/stderr-$label") &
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

# The lines with the folder FOLDER named in them (as wine names it, Z:\tmp\..., on Windows)
# written <folder>, and the path after it with slashes: a file was looked for there.
folder_named() {
    local text windows_folder="Z:${2//\//\\}"
    text="$(cat "$1")"
    text="${text//"$windows_folder"/<folder>}"
    text="${text//"$2"/<folder>}"
    sed '/Looked for in the folder "<folder>/ s|\\|/|g' <<<"$text"
}

# The Windows build's lines in FOLDER (line ends aside) against the Linux build's in a copy,
# the folders' names aside; the Windows build run as the exe in FOLDER when there is one.
compare_lines() {
    local folder="$1" label="$2" exe="$show/morbeku.exe"
    [ -f "$folder/morbeku.exe" ] && exe="$folder/morbeku.exe"
    play_and_escape "$folder" "$label" "$exe"
    [ "$status" -eq 0 ] || fail "$label: the show ended with status $status"
    rm -rf "$work/linux $label"
    cp -r "$folder" "$work/linux $label"
    rm -f "$work/linux $label/morbeku.exe" "$work/linux $label/openal32.dll"
    linux_lines "$work/linux $label" "$work/linux-lines-$label.named"
    folder_named "$work/linux-lines-$label.named" "$work/linux $label" >"$work/linux-lines-$label"
    tr -d '\r' <"$work/stderr-$label" >"$work/windows-lines-$label.named"
    folder_named "$work/windows-lines-$label.named" "$folder" >"$work/windows-lines-$label"
    if ! diff -u "$work/linux-lines-$label" "$work/windows-lines-$label" >&2; then
        fail "$label: the Windows build's lines (+) differ from the Linux build's (-)"
    fi
    echo "$label: the Linux build's $(wc -l <"$work/linux-lines-$label") lines"
}

# Started in an empty folder (a shortcut's "Start in", a prompt elsewhere): the show takes its
# files from the exe's folder and has nothing to say.
mkdir -p "$work/empty folder"
play_and_escape "$work/empty folder" "empty folder"
[ "$status" -eq 0 ] || fail "empty folder: the show ended with status $status"
[ ! -s "$work/stderr-empty folder" ] || fail "started in an empty folder, the show wrote:"$'\n'"$(cat "$work/stderr-empty folder")"
echo "started in an empty folder: the files beside the exe, no line"
# The exe alone in its folder: the Linux build's lines in an empty folder, which name it.
mkdir -p "$work/exe alone"
cp "$show/morbeku.exe" "$show/openal32.dll" "$work/exe alone/"
compare_lines "$work/exe alone" "exe alone"
grep -q 'Looked for in the folder "<folder>/assets", which does not exist.' "$work/windows-lines-exe alone" ||
    fail "exe alone: no line names the assets folder that is not there"
# The shipped folder with a syntax error in its sprite list.
cp -r "$show" "$work/broken list"
rm -f "$work/broken list/morbeku.exe" "$work/broken list/openal32.dll"
printf '{ "sprites": { "black": { "texture": "black", ' >"$work/broken list/assets/sprites.json"
compare_lines "$work/broken list" "broken list"
