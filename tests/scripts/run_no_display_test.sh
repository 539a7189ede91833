#!/usr/bin/env bash
# scripts/run plays the show straight away and makes the video instead only when the show
# ended for want of a display (scripts/deps' show_display_fault reads the show's status and
# its line). Here the real show is run without a display in each of its three ways, and the
# script's reading of what it printed must name the reason the show gave.
# usage: run_no_display_test.sh SOURCE_FOLDER PROGRAM SHOW_FOLDER
set -uo pipefail
source_folder="$1"
program="$2"
show="$3"
source "$source_folder/scripts/deps"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
use_silent_sound "$work"

# A display number that nothing serves: no socket and no lock file for it.
number=900
while [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ]; do
    number=$((number + 1))
done

failures=0
# CASE: how DISPLAY is set (unset, empty, or a value); WANT: the reason the script must read.
check() {
    local name="$1" want="$2" status=0 why
    shift 2
    (cd "$show" && exec env "$@" "$program") 2>"$work/$name.err" || status=$?
    if ! why="$(show_display_fault "$status" "$work/$name.err")"; then
        echo "FAIL: $name: status $status, and no no-display line that scripts/run reads; the show printed:" >&2
        sed 's/^/    /' "$work/$name.err" >&2
        failures=$((failures + 1))
    elif [ "$why" != "$want" ]; then
        echo "FAIL: $name: scripts/run reads '$why', not '$want'" >&2
        failures=$((failures + 1))
    else
        echo "$name: $why"
    fi
}
check unset 'DISPLAY is not set' -u DISPLAY
check empty 'DISPLAY is empty' DISPLAY=
check gone "the display \":$number\" cannot be opened" DISPLAY=":$number"

[ "$failures" -eq 0 ] || { echo "$failures failure(s)" >&2; exit 1; }
echo "scripts/run reads each no-display line of the show"
