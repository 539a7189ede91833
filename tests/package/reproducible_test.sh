#!/usr/bin/env bash
# The package is reproducible: the same tree, copied into two folders of different names and
# depths and built there one after the other by scripts/package, with another umask, time
# zone and locale the second time, gives the same bytes. Where they differ, the files that
# differ are named.
# usage: reproducible_test.sh SOURCE_FOLDER WORK_FOLDER
set -euo pipefail
source_folder="$1"
work="$2"
source "$source_folder/scripts/deps"
source "$MORBEKU_ROOT/scripts/chroots"

mkdir -p "$work"
temp="$(mktemp -d "$work/run-XXXXXX")"
trap 'rm -rf "$temp"' EXIT
# The commit's time, as scripts/release gives it; the copies are not checkouts.
SOURCE_DATE_EPOCH="$(source_date_epoch)"
export SOURCE_DATE_EPOCH

first="$temp/a/morbeku"
second="$temp/a-much-longer-folder/with/more/levels/morbeku"
copy_tree --working "$first"
copy_tree --working "$second"
"$first/scripts/package" --build "$first/build-release" --out "$temp/out-a" >"$temp/a.log" 2>&1 ||
    { tail -n 30 "$temp/a.log" >&2; echo "FAIL: the first build failed" >&2; exit 1; }
(umask 0002 && TZ=Pacific/Kiritimati LC_ALL=C.UTF-8 "$second/scripts/package" --build "$second/build-release" \
    --out "$temp/out-b") >"$temp/b.log" 2>&1 ||
    { tail -n 30 "$temp/b.log" >&2; echo "FAIL: the second build failed" >&2; exit 1; }

a="$(tail -n 1 "$temp/a.log")"
b="$(tail -n 1 "$temp/b.log")"
echo "first:  $(sha256sum "$a")"
echo "second: $(sha256sum "$b")"
if cmp -s "$a" "$b"; then
    echo "the two packages are the same, byte for byte"
    exit 0
fi
echo "FAIL: the two packages differ" >&2
for package in "$a" "$b"; do
    dpkg-deb --raw-extract "$package" "$temp/tree-$(basename "$(dirname "$package")")"
done
diff -r "$temp/tree-out-a" "$temp/tree-out-b" >&2 || true
diff <(dpkg-deb -c "$a") <(dpkg-deb -c "$b") >&2 || true
exit 1
