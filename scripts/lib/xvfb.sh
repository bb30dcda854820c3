# Shared by scripts/run, scripts/test-windows and bench/run: a private X
# server for one run.

# kvt_start_xvfb DIR SCREEN [OPTION...]: starts Xvfb with the screen SCREEN
# (as 1024x768x24), keeping its display number and log in DIR; sets xvfb_pid
# and exports DISPLAY. The server picks a free display itself and writes its
# number once it is ready, so two starts at once never share one. A server
# that stops, or gives no display within 10 s, ends the script with its log.
kvt_start_xvfb() {
    local dir="$1" screen="$2" _
    shift 2
    Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp "$@" 3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do
        [ -s "$dir/display" ] && break
        if ! kill -0 "$xvfb_pid" 2>/dev/null; then
            cat "$dir/xvfb.log" >&2
            echo "The virtual X server did not start." >&2
            exit 1
        fi
        sleep 0.1
    done
    if [ ! -s "$dir/display" ]; then
        cat "$dir/xvfb.log" >&2
        echo "The virtual X server gave no display number within 10 s." >&2
        exit 1
    fi
    export DISPLAY=":$(head -n1 "$dir/display")"
}
