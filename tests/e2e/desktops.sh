#!/usr/bin/env bash
# The show on desktops as viewers have them, judged from outside: one case per call,
#   desktops.sh PROGRAM SHOW_FOLDER OTHER_WINDOW PICTURE WM SCREEN LAYOUT MODE
# OTHER_WINDOW and PICTURE are the helpers other_window and desktop_picture.
# WM: none, openbox (with a tint2 panel at the bottom), fluxbox, i3, xfwm4, mutter, or weston
# (a headless Wayland compositor with Xwayland; LAYOUT one only).
# SCREEN: the virtual screen, WIDTHxHEIGHT, or for weston also default (its own output size).
# LAYOUT: one (the screen is one monitor), two-left or two-right (two monitors side by side,
# the primary one on that side), mode1080 (the screen's output also offers 1920x1080, which
# full screen switches to), stale (a window manager ended with SIGTERM before the show,
# leaving its check window named on the root).
# MODE: window or full (ended by Escape pressed in the show's window after Escape pressed in
# another window; under weston by the window's close message), or full-int, full-term,
# full-hup (ended by that signal).
#
# It checks the window's place and size against the screen, the monitor and the work area
# (with the frame the window manager reports), that i3 does not float a full-screen show, that
# Escape in another window leaves the show playing, the exit status, and that the screen's
# mode is what it was before the show. Under weston the window's place as X reports it is not
# always where weston shows it, so the show plays a picture of four coloured quarters there,
# and the case judges the picture on weston's own screenshot instead. Waits are safety nets:
# each one polls for what it waits for and gives up only after far longer than any machine
# needs.
set -euo pipefail

program="$(realpath -- "$1")"
show="$(realpath -- "$2")"
other_window="$(realpath -- "$3")"
picture="$(realpath -- "$4")"
wm="$5" screen="$6" layout="$7" mode="$8"
name="$wm $screen $layout $mode"

work="$(mktemp -d)"
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL [$name]: $*" >&2
    [ -s "$work/show.err" ] && { echo "--- the show's standard error:" >&2; cat "$work/show.err" >&2; }
    exit 1
}

# Polls a command until it succeeds, for at most $1 seconds (a safety net).
wait_for() {
    local limit="$1" start
    shift
    start=$SECONDS
    until "$@"; do
        [ $((SECONDS - start)) -lt "$limit" ] || return 1
        sleep 0.1
    done
}

export HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME" && chmod 700 "$XDG_RUNTIME_DIR"
wm_check() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
# A known fault, not mended (docs/faults.md): weston 14 (Debian 13) shows the full-screen show
# below its panel. The case is skipped there, and says so, rather than passed or dropped.
if [ "$wm" = weston ] && [[ "$mode" == full* ]]; then
    weston_major="$(weston --version 2>/dev/null | sed -n 's/^weston \([0-9]*\).*/\1/p')"
    if [ "${weston_major:-0}" -ge 14 ]; then
        echo "SKIP [$name]: weston $weston_major shows a full-screen window below its panel, a fault not mended (docs/faults.md)"
        exit 77
    fi
fi

if [ "$wm" = weston ]; then
    # weston on a headless output of that size, drawn without a GPU, with Xwayland, which it
    # starts when the first X client connects; --debug lets weston-screenshooter take the
    # screen, and weston neither blanks nor locks it while the case runs.
    [ "$layout" = one ] || fail "weston has one output: layout $layout"
    size=()
    [ "$screen" = default ] || size=(--width="${screen%x*}" --height="${screen#*x}")
    # weston 14 binds Xwayland's socket in /tmp/.X11-unix too and, unlike an X server, does
    # not make that folder where it is missing (a fresh root or container).
    [ -d /tmp/.X11-unix ] || mkdir -p -m 1777 /tmp/.X11-unix
    weston --backend=headless-backend.so --use-pixman --xwayland --debug --idle-time=0 \
        --socket=wayland-show "${size[@]}" >"$work/weston.log" 2>&1 &
    pids+=($!)
    xwayland_display() {
        number="$(sed -n 's/.*xserver listening on display :\([0-9]*\).*/\1/p' "$work/weston.log")"
        [ -n "$number" ]
    }
    wait_for 60 xwayland_display || fail "weston named no display for Xwayland: $(cat "$work/weston.log")"
    export DISPLAY=":$number" WAYLAND_DISPLAY=wayland-show
    wait_for 60 wm_check || fail "weston's window manager did not come up: $(cat "$work/weston.log")"
    read -r width height <<<"$(xwininfo -root | awk '/^  Width/ { w = $2 } /^  Height/ { h = $2 } END { print w, h }')"
else
    # The virtual display.
    fifo="$work/displayfd"
    mkfifo "$fifo"
    Xvfb -displayfd 3 -noreset -screen 0 "${screen}x24" -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
    pids+=($!)
    read -r number <"$fifo" || fail "Xvfb did not start"
    export DISPLAY=":$number"
    width="${screen%x*}" height="${screen#*x}"
fi

case "$layout" in
one | stale) ;;
two-left | two-right)
    half=$((width / 2))
    left=L right=R
    [ "$layout" = two-left ] && left='*L' || right='*R'
    xrandr --setmonitor "$left" "$half/1x$height/1+0+0" screen
    xrandr --setmonitor "$right" "$half/1x$height/1+$half+0" none
    ;;
mode1080)
    xrandr --newmode 1920x1080_show 148.5 1920 2008 2052 2200 1080 1084 1089 1125
    xrandr --addmode screen 1920x1080_show
    ;;
*) fail "unknown layout $layout" ;;
esac
# The screen's size and the mode its output shows (marked with a star).
screen_mode() { xrandr | awk '/current/ { sub(/.*current /, ""); sub(/,.*/, ""); size = $0 } /\*/ { mode = $1 } END { print size " " mode }'; }
mode_before="$(screen_mode)"

start_wm() {
    case "$1" in
    none | weston) return 0 ;;
    openbox) openbox --sm-disable >/dev/null 2>&1 & ;;
    fluxbox) fluxbox -no-slit -no-toolbar >/dev/null 2>&1 & ;;
    i3)
        printf 'font pango:monospace 8\nbar {\n  status_command true\n}\n' >"$work/i3.conf"
        i3 -c "$work/i3.conf" >/dev/null 2>&1 &
        ;;
    xfwm4) dbus-run-session -- xfwm4 --compositor=off --sm-client-disable >/dev/null 2>&1 & ;;
    mutter) dbus-run-session -- mutter --x11 --replace --sm-disable >/dev/null 2>&1 & ;;
    *) fail "unknown window manager $1" ;;
    esac
    pids+=($!)
    wait_for 60 wm_check || fail "$1 did not come up"
}

if [ "$layout" = stale ]; then
    openbox --sm-disable >/dev/null 2>&1 &
    stale=$!
    wait_for 60 wm_check || fail "openbox did not come up"
    kill -TERM "$stale"
    wait "$stale" 2>/dev/null || true
    wm_check || fail "openbox took its check window away"
fi
start_wm "$wm"
if [ "$wm" = openbox ]; then
    # A panel along the bottom, which takes its rows off the work area.
    printf 'panel_position = bottom center horizontal\npanel_size = 100%% 30\npanel_items = T\n' >"$work/tint2rc"
    tint2 -c "$work/tint2rc" >/dev/null 2>&1 &
    pids+=($!)
    workarea_set() { xprop -root _NET_WORKAREA | grep -q "$((height - 30))"; }
    wait_for 60 workarea_set || fail "tint2 did not take its rows off the work area"
fi

# The show, in a copy of its folder, without sound.
cp -r "$show" "$work/show"
[ "${mode%%-*}" = full ] && full=true || full=false
printf '{ "fullscreen": %s, "vsync": true }\n' "$full" >"$work/show/config.json"
if [ "$wm" = weston ]; then
    # Four quarters for a background, clear logos and no font for the names: a picture that
    # stands from the first frame to the last, and that the screenshot finds.
    "$picture" make "$work/show/assets" || fail "no picture"
    printf '{ "textures": {\n  "black": { "file": "assets/quarters.png" },\n  "tulvo": { "file": "assets/clear.png" },\n  "morbeku": { "file": "assets/clear.png" }\n} }\n' >"$work/show/assets/textures.json"
    rm -f "$work/show/assets/font.ttf"
fi
printf '[general]\ndrivers = null\n' >"$work/alsoft.conf"
(cd "$work/show" && exec env ALSOFT_CONF="$work/alsoft.conf" "$program" 2>"$work/show.err") &
show_pid=$!
pids+=($show_pid)

# The show's window by its title and its class (the title too): mutter 48 draws each frame in
# a window of a client of its own (mutter-x11-frames), which carries the framed window's title.
window=
find_window() {
    window="$(xwininfo -root -tree | awk '/"Zembrak - MORBEKU": \(".*" "Zembrak - MORBEKU"\)/ { print $1; exit }')"
    [ -n "$window" ] && xwininfo -id "$window" | grep -q 'Map State: IsViewable'
}
wait_for 120 find_window || fail "no window of the show came up"

if [ "$wm" = weston ]; then
    # weston's screenshot of its output, the picture's place on it, and the picture standing
    # there: the same place in three screenshots in a row.
    mkdir -p "$work/shots"
    take_shot() {
        rm -f "$work"/shots/*.png
        (cd "$work/shots" && weston-screenshooter >/dev/null 2>&1) || return 1
        shot="$(find "$work/shots" -name '*.png' | head -n 1)"
        [ -n "$shot" ]
    }
    seen='' last='' still=0
    standing() {
        take_shot || return 1
        if seen="$("$picture" find "$shot" 2>&1)" && [ "$seen" = "$last" ]; then
            still=$((still + 1))
        else
            still=0 last="$seen"
        fi
        [ "$still" -ge 2 ]
    }
    wait_for 120 standing || fail "the picture did not stand whole on weston's screen: $seen"
    read -r px py pw ph <<<"$seen"
    where="picture ${pw}x$ph+$px+$py on the screen ${width}x$height"
    # Twice the picture's centre less the screen's, on each axis.
    dx=$((2 * px + pw - width)) dy=$((2 * py + ph - height))
    if [ "$full" = true ]; then
        { [ "$pw" -ge $((width - 2)) ] || [ "$ph" -ge $((height - 2)) ]; } && [ "${dx#-}" -le 2 ] && [ "${dy#-}" -le 2 ] ||
            fail "full screen does not show the picture fitted to the screen, centred: $where"
        xprop -id "$window" _NET_WM_STATE 2>/dev/null | grep -q FULLSCREEN ||
            fail "weston did not make the window full screen"
    else
        # The picture's own size, or as large as the screen allows less the frame and the panel
        # that weston does not say (its frame takes 12 x 33 pixels, its panel the top 32 rows);
        # centred but for those.
        if [ "$pw" -lt 1918 ] && [ "$pw" -lt $((width - 64)) ] && [ "$ph" -lt $((height - 96)) ]; then
            fail "a larger picture would fit: $where"
        fi
        [ "${dx#-}" -le 32 ] && [ "${dy#-}" -le 80 ] || fail "the picture is not centred on the screen: $where"
    fi
    cx=$px cy=$py cw=$pw ch=$ph where_shown="picture on weston's screen"
else
    # The window's client area as the screen shows it: left top width height.
    client() {
        xwininfo -id "$window" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
            /^  Width/ { w = $2 } /^  Height/ { h = $2 } END { print x, y, w, h }'
    }
    # The window manager has placed the window once its geometry holds still for a second.
    last= still=0
    settled() {
        local now
        now="$(client)"
        if [ "$now" = "$last" ]; then still=$((still + 1)); else still=0 last="$now"; fi
        [ "$still" -ge 10 ]
    }
    wait_for 120 settled || fail "the window kept moving: $last"
    read -r cx cy cw ch <<<"$(client)"

    # The monitor the show belongs on: the primary one, else the screen.
    monitor() {
        case "$layout" in
        two-left) echo "0 0 $half $height" ;;
        two-right) echo "$half 0 $half $height" ;;
        *) echo "0 0 $width $height" ;;
        esac
    }
    read -r mx my mw mh <<<"$(monitor)"
    if [ "$full" = true ] && [ "$layout" = mode1080 ]; then
        mw=1920 mh=1080
    fi

    if [ "$full" = true ]; then
        if [ "$layout" = mode1080 ]; then
            mode_during="$(screen_mode)"
            [ "${mode_during##* }" = 1920x1080_show ] || fail "full screen did not switch to 1920x1080: $mode_during"
        fi
        [ "$cx $cy $cw $ch" = "$mx $my $mw $mh" ] ||
            fail "full screen at ${cw}x$ch+$cx+$cy, not on the monitor ${mw}x$mh+$mx+$my"
        if [ "$wm" = i3 ]; then
            i3-msg -t get_tree | grep -o '"floating":"[a-z_]*"' | grep -q '_on"' && fail "i3 floats the show"
        fi
        xprop -id "$window" _NET_WM_STATE 2>/dev/null | grep -q FULLSCREEN || [ "$wm" = none ] ||
            fail "the window manager did not make the window full screen"
    elif [ "$wm" != i3 ]; then
        # The window with its frame inside the monitor's work area, the largest 16:9 client that
        # fits, centred.
        read -r fl fr ft fb <<<"$(xprop -id "$window" _NET_FRAME_EXTENTS 2>/dev/null |
            sed -n 's/.*= \([0-9]*\), \([0-9]*\), \([0-9]*\), \([0-9]*\)/\1 \2 \3 \4/p')"
        fl=${fl:-0} fr=${fr:-0} ft=${ft:-0} fb=${fb:-0}
        read -r wx wy ww wh <<<"$(xprop -root _NET_WORKAREA 2>/dev/null |
            sed -n 's/.*= \([0-9]*\), \([0-9]*\), \([0-9]*\), \([0-9]*\).*/\1 \2 \3 \4/p')"
        [ -n "${wx:-}" ] || { wx=$mx wy=$my ww=$mw wh=$mh; }
        ax=$((wx > mx ? wx : mx)) ay=$((wy > my ? wy : my))
        ar=$(((wx + ww) < (mx + mw) ? wx + ww : mx + mw)) ab=$(((wy + wh) < (my + mh) ? wy + wh : my + mh))
        left=$((cx - fl - ax)) right=$((ar - (cx + cw + fr))) top=$((cy - ft - ay)) bottom=$((ab - (cy + ch + fb)))
        where="client ${cw}x$ch+$cx+$cy, frame $fl $fr $ft $fb, work area $((ar - ax))x$((ab - ay))+$ax+$ay"
        [ "$left" -ge 0 ] && [ "$right" -ge 0 ] && [ "$top" -ge 0 ] && [ "$bottom" -ge 0 ] ||
            fail "the window is not inside the work area: $where"
        # mutter maximises a window that takes most of the work area: the picture is then fitted
        # into the maximised window, and the window fills the work area.
        if xprop -id "$window" _NET_WM_STATE 2>/dev/null | grep -q MAXIMIZED_VERT; then
            [ $((left + right + top + bottom)) -eq 0 ] || fail "a maximised window not on the work area: $where"
            maximised=true
        else
            maximised=false
            [ $((cw * 9)) -eq $((ch * 16)) ] || fail "the client is not 16:9: $where"
        fi
        if [ "$maximised" = false ] && [ "$cw" -ne 1920 ] && [ $((left + right)) -ge 16 ] && [ $((top + bottom)) -ge 9 ]; then
            fail "a larger 16:9 window would fit: $where"
        fi
        # Centred to a pixel or two: fluxbox places a frame one pixel off where it was asked.
        gap() { [ $(($1 - $2)) -le 2 ] && [ $(($2 - $1)) -le 2 ]; }
        gap "$left" "$right" && gap "$top" "$bottom" || fail "the window is not centred in the work area: $where"
    fi
fi

# Escape in another window leaves the show playing. weston's headless output has no seat: no
# keyboard, and no window ever has the keyboard focus, so neither this nor the Escape below is
# tried there; the show is asked to close instead, as weston's close button does.
if [ "$wm" != none ] && [ "$wm" != weston ]; then
    "$other_window" &
    other_pid=$!
    pids+=($other_pid)
    other=
    find_other() {
        other="$(xwininfo -root -tree | awk '/"other": \("other_window" "Other"\)/ { print $1; exit }')"
        # i3 keeps a window that opens behind a full-screen one unmapped until it is focused.
        [ -n "$other" ] && { [ "$wm" = i3 ] || xwininfo -id "$other" | grep -q 'IsViewable'; }
    }
    wait_for 60 find_other || fail "the other window did not come up"
    focused_other() {
        xdotool windowactivate "$other" 2>/dev/null || xdotool windowfocus "$other" 2>/dev/null || true
        [ "$(xdotool getwindowfocus 2>/dev/null)" = "$((other))" ]
    }
    wait_for 60 focused_other || fail "the other window did not get the focus"
    xdotool keydown Escape sleep 0.25 keyup Escape
    # A show that took the key would end after the frame it saw it on: it goes on drawing.
    "$picture" frames "$window" 10 || fail "Escape in another window ended the show"
    kill -0 "$show_pid" 2>/dev/null || fail "Escape in another window ended the show"
    focused_show() {
        xdotool windowactivate "$window" 2>/dev/null || xdotool windowfocus "$window" 2>/dev/null || true
        [ "$(xdotool getwindowfocus 2>/dev/null)" = "$((window))" ]
    }
    wait_for 60 focused_show || fail "the show's window did not get the focus back"
fi

expected=0
case "$mode" in
full-int) kill -INT "$show_pid" && expected=130 ;;
full-term) kill -TERM "$show_pid" && expected=143 ;;
full-hup) kill -HUP "$show_pid" && expected=129 ;;
*)
    if [ "$wm" = weston ]; then
        "$other_window" --close "$window"
    else
        xdotool keydown Escape sleep 0.25 keyup Escape
    fi
    ;;
esac
ended() { ! kill -0 "$show_pid" 2>/dev/null; }
wait_for 120 ended || fail "the show did not end"
status=0
wait "$show_pid" || status=$?
[ "$status" -eq "$expected" ] || fail "status $status, not $expected"
mode_after="$(screen_mode)"
[ "$mode_after" = "$mode_before" ] || fail "the screen is left at $mode_after, was $mode_before"
echo "ok [$name]: ${where_shown:-client} ${cw}x$ch+$cx+$cy, status $status, screen $mode_after"
