#!/usr/bin/env bash
# The show under valgrind's memcheck for its first seconds: no invalid read or write, no use
# of uninitialised memory, and no leak of the show's own (memcheck.supp names what is not the
# show's: the GL driver's own allocations and a read of glibc's loader). Then Escape is held
# until the show ends, which must be with status 0.
#
#   memcheck.sh PROGRAM SHOW_FOLDER [SECONDS]   SECONDS of show after its window appears (20)
#
# Relative paths are taken from the folder it is started in. It ends with the show's status
# under valgrind: 0, or 99 when memcheck found errors; 2 when the arguments do not name a
# program and a show folder. MEMCHECK_LOG=FILE keeps valgrind's whole log; MEMCHECK_EXTRA adds
# options to valgrind's (--gen-suppressions=all to write new entries for memcheck.supp).
set -uo pipefail
usage="usage: memcheck.sh PROGRAM SHOW_FOLDER [SECONDS]"
if [ "$#" -lt 2 ] || [ "$#" -gt 3 ]; then
    echo "$usage" >&2
    exit 2
fi
# Made absolute here: the show runs in a copy of its folder.
program="$(realpath -m -- "$1")"
show="$(realpath -m -- "$2")"
seconds="${3:-20}"
if [ ! -f "$program" ] || [ ! -x "$program" ]; then
    echo "memcheck: $1 is not a program ($program)" >&2
    echo "$usage" >&2
    exit 2
fi
if [ ! -d "$show" ]; then
    echo "memcheck: $2 is not a folder ($show)" >&2
    echo "$usage" >&2
    exit 2
fi
if ! [[ "$seconds" =~ ^[0-9]+([.][0-9]+)?$ ]]; then
    echo "memcheck: SECONDS is not a number: $seconds" >&2
    echo "$usage" >&2
    exit 2
fi
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../../scripts/deps"

work="$(mktemp -d)"
cleanup() {
    [ -n "${DISPLAY:-}" ] && xdotool keyup Escape 2>/dev/null
    stop_virtual_display
    rm -rf "$work"
}
trap cleanup EXIT
cp -r "$show" "$work/show"
use_silent_sound "$work"
# The single-threaded software rasterizer: the threaded one is far too slow under valgrind.
export GALLIUM_DRIVER=softpipe
start_virtual_display

cd "$work/show"
# --keep-debuginfo keeps the names of the GL driver's code after it is unloaded at exit, so
# that its leaks can be told from ours.
valgrind --tool=memcheck --error-exitcode=99 --leak-check=full \
    --show-leak-kinds=definite,indirect --errors-for-leak-kinds=definite,indirect \
    --keep-debuginfo=yes --num-callers=40 --track-fds=no \
    --suppressions="$here/memcheck.supp" ${MEMCHECK_EXTRA:-} \
    --log-file="$work/memcheck.log" "$program" 2>"$work/stderr.txt" &
pid=$!

# The window appears once valgrind has started the program; the show's seconds count from there.
# The limits below are safety nets for a hung run: under valgrind on an idle machine the window
# shows within about ten seconds and the program ends within a minute of Escape.
window_limit=600
exit_limit=900
started=$SECONDS
until xdotool search --name '^Zembrak - MORBEKU$' >/dev/null 2>&1; do
    kill -0 "$pid" 2>/dev/null || break
    if [ $((SECONDS - started)) -ge "$window_limit" ]; then
        echo "memcheck: no window within ${window_limit} s" >&2
        break
    fi
    sleep 0.2
done
sleep "$seconds"
# Under valgrind a frame takes long, so a short press may fall between two looks at the
# keyboard: the key stays down until the program has ended.
xdotool keydown Escape
asked=$SECONDS
while kill -0 "$pid" 2>/dev/null && [ $((SECONDS - asked)) -lt "$exit_limit" ]; do
    sleep 0.2
done
if kill -0 "$pid" 2>/dev/null; then
    echo "memcheck: the show had not ended ${exit_limit} s after Escape; killed by this script with signal 9 (KILL)" >&2
    kill -9 "$pid"
fi
wait "$pid"
status=$?
xdotool keyup Escape

[ -n "${MEMCHECK_LOG:-}" ] && cp "$work/memcheck.log" "$MEMCHECK_LOG"
grep -sE "ERROR SUMMARY|definitely lost|indirectly lost" "$work/memcheck.log" | sed 's/^==[0-9]*== *//' | sort -u
if [ "$status" -ne 0 ]; then
    if [ "$status" -gt 128 ]; then
        echo "memcheck: ended by signal $((status - 128)) ($(kill -l $((status - 128))))" >&2
    elif [ "$status" -eq 99 ]; then
        echo "memcheck: status 99: memcheck found errors" >&2
    else
        echo "memcheck: the show under valgrind ended with status $status" >&2
    fi
    grep -sv '^==[0-9]*== *$' "$work/memcheck.log" | tail -n 150 >&2
    echo "--- the show's standard error:" >&2
    tail -n 20 "$work/stderr.txt" >&2
fi
exit "$status"
