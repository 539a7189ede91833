#!/usr/bin/env bash
# scripts/release builds the commit and nothing else: a copy of the scripts in a tree that is
# not a git checkout, in one with a file git neither tracks nor ignores, and in one with a
# tracked file changed, and in another user's checkout (git's "dubious ownership") is each
# refused with a line that says why, before anything is built,
# and neither dist/ nor build-dist/ is made. (The whole release, both builds, is slow and is
# not run here.)
# usage: release_refusals_test.sh SOURCE_FOLDER
set -uo pipefail
source_folder="$1"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

# A tree holding the scripts and a README, committed in a git repository of its own unless
# the second argument is "no-git".
tree() {
    local folder="$work/$1"
    mkdir -p "$folder"
    cp -r "$source_folder/scripts" "$folder/"
    echo "a file" >"$folder/README.md"
    printf '/build-*/\n/dist/\n' >"$folder/.gitignore"
    if [ "${2:-}" != no-git ]; then
        git -C "$folder" init -q &&
            git -C "$folder" add -A &&
            git -C "$folder" -c user.name=test -c user.email=test@example.org commit -q -m tree
    fi
    echo "$folder"
}

# NAME FOLDER WANT: scripts/release in FOLDER ends with status 1 and prints WANT.
check() {
    local name="$1" folder="$2" want="$3" status=0
    "$folder/scripts/release" >"$work/$name.out" 2>"$work/$name.err" || status=$?
    if [ "$status" -ne 1 ]; then
        echo "FAIL: $name: status $status, not 1" >&2
        failures=$((failures + 1))
    fi
    if ! grep -qF -- "$want" "$work/$name.err"; then
        echo "FAIL: $name: no line '$want'; it printed:" >&2
        cat "$work/$name.err" >&2
        failures=$((failures + 1))
    fi
    if [ -e "$folder/dist" ] || [ -e "$folder/build-dist" ]; then
        echo "FAIL: $name: it made dist/ or build-dist/" >&2
        failures=$((failures + 1))
    fi
}

plain="$(tree plain no-git)"
check "not a checkout" "$plain" "is not a git checkout; a release is built from a commit"

untracked="$(tree untracked)"
echo "new" >"$untracked/notes.txt"
# Ignored files are no change: a build folder.
mkdir -p "$untracked/build-old"
check "an untracked file" "$untracked" "?? notes.txt"
if grep -q build-old "$work/an untracked file.err"; then
    echo "FAIL: an ignored build folder is taken for a change" >&2
    failures=$((failures + 1))
fi

changed="$(tree changed)"
echo "changed" >>"$changed/README.md"
check "a changed file" "$changed" " M README.md"
grep -qF -- "--allow-changes" "$work/a changed file.err" || {
    echo "FAIL: the refusal does not name --allow-changes" >&2
    failures=$((failures + 1))
}

# A checkout that another user owns, run by root: git's "dubious ownership" is the reason.
if [ "$(id -u)" -eq 0 ] && id nobody >/dev/null 2>&1; then
    others="$(tree others)"
    chown -R nobody "$others"
    # Only root's own git settings are read; a safe.directory there would hide the case.
    HOME="$work/home" check "another user's checkout" "$others" "dubious ownership"
else
    echo "another user's checkout: not tried (needs root and the user nobody)"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)" >&2
    exit 1
fi
echo "release refusals: all refused"
