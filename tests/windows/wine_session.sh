# Sourced by the windows tests' scripts, after scripts/deps and a function fail MESSAGE: one
# wine session for a test, on the display that DISPLAY names.
#
# start_wine_session WORK: a wine prefix in WORK/prefix, exported with wine's own lines left
# out; wine's server kept until end_wine_session; its services started once, with wineboot,
# whose lines go nowhere; and its desktop brought up and kept by the desktop keeper that
# MORBEKU_DESKTOP_KEEPER names (desktop_keeper.cpp says why). A keeper that got no window,
# the desktop having come too late for it, is started again.
# end_wine_session: lets the keeper go and ends the server, while the display is still there.
wine_session_work=
keeper_pid=

start_wine_session() {
    wine_session_work="$1"
    local keeper="${MORBEKU_DESKTOP_KEEPER:-}" folder="$1/desktop keeper" waited=0 tries=0 status
    [ -f "$keeper" ] || fail "no desktop keeper (MORBEKU_DESKTOP_KEEPER: '$keeper')"
    export WINEPREFIX="$1/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    mkdir -p "$WINEPREFIX" "$folder"
    wineserver -p
    wineboot --init >/dev/null 2>&1 || true
    # A safety net for a hung wine only, in quarter seconds: on two busy cores the desktop
    # has taken minutes.
    while [ "$waited" -lt 3600 ]; do
        tries=$((tries + 1))
        (cd "$folder" && exec wine "$keeper" >/dev/null 2>&1) &
        keeper_pid=$!
        while kill -0 "$keeper_pid" 2>/dev/null && [ ! -f "$folder/ready" ] && [ "$waited" -lt 3600 ]; do
            sleep 0.25
            waited=$((waited + 1))
        done
        [ -f "$folder/ready" ] && return 0
        kill -0 "$keeper_pid" 2>/dev/null && break
        status=0
        wait "$keeper_pid" || status=$?
        keeper_pid=
        [ "$status" -eq 2 ] || fail "the desktop keeper ended with status $status"
    done
    fail "wine's desktop did not come up ($tries tries)"
}

end_wine_session() {
    [ -n "$wine_session_work" ] || return 0
    if [ -n "$keeper_pid" ]; then
        touch "$wine_session_work/desktop keeper/stop"
        local waited=0
        while kill -0 "$keeper_pid" 2>/dev/null && [ "$waited" -lt 2400 ]; do
            sleep 0.25
            waited=$((waited + 1))
        done
        kill "$keeper_pid" 2>/dev/null || true
        keeper_pid=
    fi
    WINEPREFIX="$wine_session_work/prefix" wineserver -k 2>/dev/null || true
    WINEPREFIX="$wine_session_work/prefix" wineserver -w 2>/dev/null || true
    wine_session_work=
}
