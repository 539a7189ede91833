#!/usr/bin/env bash
# The icon and the version of the Windows build, as Explorer, the task bar and the show's
# window meet them.
# usage: resources_test.sh exe REPO LINUX_BUILD ZIP_BUILD VERSION
#          morbeku.exe of the zip carries an icon group with every size of the Linux build's
#          icons/morbeku.ico, entry for entry the same bytes, and version information whose
#          numbers and strings are VERSION (the project's), its copyright packaging/copyright's,
#          and an application manifest that declares its DPI awareness, the Windows versions
#          it supports, the UTF-8 code page and long paths
#        resources_test.sh window REPO LINUX_BUILD ZIP_BUILD VERSION
#          under wine on a virtual display of its own, the show's window has a _NET_WM_ICON
#          holding the sizes Windows asks for (big and small) with the generator's pixels
set -euo pipefail
mode="$1" repo="$2" linux_build="$3" zip_build="$4" version="$5"
source "$repo/scripts/deps"
source "$repo/tests/windows/wine_session.sh"
name="morbeku-$version-windows-x64"
zip_file="$zip_build/$name.zip"
icons="$linux_build/icons"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

[ -f "$zip_file" ] || fail "no $zip_file (the build test makes it)"
work="$(mktemp -d)"
wine_pid=
cleanup() {
    if [ -n "$wine_pid" ]; then kill "$wine_pid" 2>/dev/null || true; fi
    if [ "$mode" = window ]; then
        end_wine_session
        stop_virtual_display
    fi
    rm -rf "$work"
}
trap cleanup EXIT
(cd "$work" && unzip -q "$zip_file")
exe="$work/$name/morbeku.exe"

if [ "$mode" = exe ]; then
    listing="$(wrestool -l "$exe")" || fail "wrestool cannot read morbeku.exe"
    echo "$listing"
    grep -q -- '--type=14 --name=1 .*type=group_icon' <<<"$listing" || fail "no icon group 1 (the one Explorer shows)"
    grep -q -- '--type=16 --name=1 .*type=version' <<<"$listing" || fail "no version information"
    # The icon group's entries, each the raw icon resource it names, against the icon file
    # the content generator wrote.
    wrestool -x --type=14 --name=1 "$exe" -o "$work/group.ico" || fail "the icon group does not extract"
    icotool -l "$work/group.ico"
    mkdir "$work/raw"
    count="$(grep -c -- '--type=3 ' <<<"$listing")"
    for index in $(seq 1 "$count"); do
        wrestool -x --raw --type=3 --name="$index" "$exe" -o "$work/raw/$index" || fail "icon $index does not extract"
    done
    wrestool -x --raw --type=16 --name=1 "$exe" -o "$work/version" || fail "the version does not extract"
    copyright="$(sed -n 's/^Copyright: *//p' "$repo/packaging/copyright" | head -n 1)"
    python3 - "$icons/morbeku.ico" "$work/group.ico" "$work/raw" "$work/version" "$version" "$copyright" <<'EOF'
import os, struct, sys

ico_file, group_file, raw_folder, version_file, version, copyright = sys.argv[1:]
failures = []

def entries(data):
    """The (width, height, bytes) of each entry of an icon file."""
    reserved, kind, count = struct.unpack_from("<HHH", data, 0)
    assert reserved == 0 and kind == 1, "not an icon file"
    out = []
    for i in range(count):
        w, h, _, _, _, _, length, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
        out.append((w or 256, h or 256, data[offset:offset + length]))
    return out

drawn = entries(open(ico_file, "rb").read())
shipped = entries(open(group_file, "rb").read())
sizes = [(w, h) for w, h, _ in shipped]
print("icon sizes in the exe:", " ".join("%dx%d" % s for s in sizes))
if sizes != [(w, h) for w, h, _ in drawn]:
    failures.append("the exe's icon sizes %s are not the generator's %s" % (sizes, [(w, h) for w, h, _ in drawn]))
for index, ((w, h, image), (_, _, expected)) in enumerate(zip(shipped, drawn), 1):
    raw = open(os.path.join(raw_folder, str(index)), "rb").read()
    if image != expected or raw != expected:
        failures.append("the exe's %dx%d icon is not the generator's" % (w, h))

# VS_VERSIONINFO: nodes of (length, value length, type, key, value, children), each aligned
# to four bytes; the value of a string node counts UTF-16 characters.
def node(data, at):
    length, value_length, kind = struct.unpack_from("<HHH", data, at)
    end = at + length
    key_end = data.index(b"\0\0", at + 6)
    while (key_end - at - 6) % 2:
        key_end = data.index(b"\0\0", key_end + 1)
    key = data[at + 6:key_end].decode("utf-16-le")
    pos = (key_end + 2 + 3) & ~3
    size = value_length * 2 if kind == 1 else value_length
    value = data[pos:pos + size]
    pos = (pos + size + 3) & ~3
    children = []
    while pos < end:
        child = node(data, pos)
        children.append(child)
        pos = (pos + child[3] + 3) & ~3
    return key, value, children, length

data = open(version_file, "rb").read()
key, fixed, blocks, _ = node(data, 0)
if key != "VS_VERSION_INFO":
    failures.append("the version resource is %r, not VS_VERSION_INFO" % key)
signature, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<IIIIII", fixed, 0)
numbers = [int(n) for n in version.split(".")] + [0, 0, 0, 0]
expected_ms = numbers[0] << 16 | numbers[1]
expected_ls = numbers[2] << 16 | numbers[3]
if signature != 0xFEEF04BD:
    failures.append("no fixed version information")
for what, ms, ls in (("file", file_ms, file_ls), ("product", product_ms, product_ls)):
    got = "%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
    print("%s version numbers: %s" % (what, got))
    if (ms, ls) != (expected_ms, expected_ls):
        failures.append("the %s version numbers are %s, not %s" % (what, got, version))
strings = {}
for block_key, _, tables, _ in blocks:
    if block_key == "StringFileInfo":
        for _, _, entries_, _ in tables:
            for name, value, _, _ in entries_:
                strings[name] = value.decode("utf-16-le").rstrip("\0")
for name in sorted(strings):
    print("%s: %s" % (name, strings[name]))
expected = {"ProductName": "MORBEKU", "FileVersion": version, "ProductVersion": version,
            "OriginalFilename": "morbeku.exe", "LegalCopyright": "Copyright " + copyright}
for name, value in expected.items():
    if strings.get(name) != value:
        failures.append("%s is %r, not %r" % (name, strings.get(name), value))
if not strings.get("FileDescription"):
    failures.append("no FileDescription")
for failure in failures:
    print("FAIL:", failure, file=sys.stderr)
sys.exit(1 if failures else 0)
EOF
    # The application manifest, resource 1 of type 24, which Windows reads as it starts the
    # process: per-monitor (v2) DPI awareness with its fallbacks, Windows 10 and 11, the UTF-8
    # code page, long paths.
    grep -q -- '--type=24 --name=1 ' <<<"$listing" || fail "no application manifest (resource 1 of type 24)"
    wrestool -x --raw --type=24 --name=1 "$exe" -o "$work/manifest.xml" || fail "the manifest does not extract"
    python3 - "$work/manifest.xml" <<'EOF'
import sys
import xml.etree.ElementTree as tree

root = tree.parse(sys.argv[1]).getroot()
failures = []
def texts(namespace, tag):
    return [e.text.strip() for e in root.iter("{%s}%s" % (namespace, tag))]
settings2005 = "http://schemas.microsoft.com/SMI/2005/WindowsSettings"
settings2016 = "http://schemas.microsoft.com/SMI/2016/WindowsSettings"
settings2019 = "http://schemas.microsoft.com/SMI/2019/WindowsSettings"
expected = [
    ("dpiAware", texts(settings2005, "dpiAware"), ["true/pm"]),
    ("dpiAwareness", texts(settings2016, "dpiAwareness"), ["PerMonitorV2, PerMonitor"]),
    ("activeCodePage", texts(settings2019, "activeCodePage"), ["UTF-8"]),
    ("longPathAware", texts(settings2016, "longPathAware"), ["true"]),
    ("supportedOS", [e.get("Id") for e in root.iter("{urn:schemas-microsoft-com:compatibility.v1}supportedOS")],
     ["{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"]),
    ("requestedExecutionLevel", [e.get("level") for e in root.iter("{urn:schemas-microsoft-com:asm.v3}requestedExecutionLevel")],
     ["asInvoker"]),
]
for name, found, wanted in expected:
    print("manifest %s: %s" % (name, found))
    if found != wanted:
        failures.append("the manifest's %s is %s, not %s" % (name, found, wanted))
for failure in failures:
    print("FAIL:", failure, file=sys.stderr)
sys.exit(1 if failures else 0)
EOF
    exit 0
fi

[ "$mode" = window ] || fail "mode $mode"
start_virtual_display
use_silent_sound "$work"
start_wine_session "$work"
(cd "$work/$name" && exec wine "$exe" >"$work/stdout" 2>"$work/stderr") &
wine_pid=$!
# A safety net for a hung program only: the window comes within seconds, or within minutes
# on two busy cores.
window="$(timeout 900 xdotool search --sync --name '^Zembrak - MORBEKU$' | head -n 1)" ||
    fail "no window titled \"Zembrak - MORBEKU\" appeared"
for size in 16 32 48 64 128 256; do
    ffmpeg -v error -i "$icons/morbeku-$size.png" -f rawvideo -pix_fmt rgba "$work/drawn-$size.rgba" ||
        fail "morbeku-$size.png does not decode"
done
cat >"$work/check_icon.py" <<'EOF'
import sys

prop_file, work = sys.argv[1:]
text = open(prop_file).read()
if not text.startswith("_NET_WM_ICON = "):
    print("FAIL: the window has no _NET_WM_ICON:", text.strip(), file=sys.stderr)
    sys.exit(1)
items = [int(v) for v in text.split("=", 1)[1].replace("\n", " ").split(",")]
failures, sizes, at = [], [], 0
while at + 2 <= len(items):
    w, h = items[at], items[at + 1]
    pixels = items[at + 2:at + 2 + w * h]
    at += 2 + w * h
    sizes.append((w, h))
    try:
        drawn = open("%s/drawn-%d.rgba" % (work, w), "rb").read()
    except OSError:
        failures.append("an icon of %dx%d, a size the generator does not draw" % (w, h))
        continue
    expected = [drawn[i + 3] << 24 | drawn[i] << 16 | drawn[i + 1] << 8 | drawn[i + 2]
                for i in range(0, len(drawn), 4)]
    if w != h or pixels != expected:
        failures.append("the %dx%d icon is not the generator's picture" % (w, h))
print("_NET_WM_ICON under wine:", " ".join("%dx%d" % s for s in sizes))
if sorted(sizes) != [(16, 16), (32, 32)]:
    failures.append("the sizes are %s, not the big and small ones, 32x32 and 16x16" % sizes)
for failure in failures:
    print("FAIL:", failure, file=sys.stderr)
sys.exit(1 if failures else 0)
EOF
# wine gives the window its default icon as it makes it, and the show's once the show sets it:
# the property is read until it holds the show's, the limit a safety net for a hung program.
for attempt in $(seq 1 600); do
    xprop -id "$window" -notype 32c _NET_WM_ICON >"$work/icon" 2>/dev/null || true
    python3 "$work/check_icon.py" "$work/icon" "$work" >/dev/null 2>&1 && break
    kill -0 "$wine_pid" 2>/dev/null || break
    sleep 0.2
done
python3 "$work/check_icon.py" "$work/icon" "$work" || exit 1
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
xdotool keydown Escape
for attempt in $(seq 1 1200); do
    kill -0 "$wine_pid" 2>/dev/null || break
    sleep 0.25
done
xdotool keyup Escape
kill -0 "$wine_pid" 2>/dev/null && fail "the show did not end after Escape"
status=0
wait "$wine_pid" || status=$?
wine_pid=
[ "$status" -eq 0 ] || fail "after Escape the show ended with status $status"
echo "the window under wine carries the icon; Escape ended the show with status 0"
