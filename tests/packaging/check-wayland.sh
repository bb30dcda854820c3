#!/usr/bin/env bash
# Starts a program on a headless Wayland compositor (Weston, drawing with
# pixman, no GPU or screen needed) with Qt's Wayland platform, and checks
# from the client's own protocol log that its window maps: a toplevel with
# the given title and app id gets a buffer after its first configure, and the
# compositor reports the surface on its output.
# Usage: check-wayland.sh PROGRAM TITLE APP_ID
# With KVT_WAYLAND_SCREENSHOT=FILE.png set, also saves a picture of the
# compositor's output with the window on it.
set -euo pipefail

[ "$#" -eq 3 ] || { echo "usage: $0 PROGRAM TITLE APP_ID" >&2; exit 2; }
program=$1 title=$2 app_id=$3
screenshot=${KVT_WAYLAND_SCREENSHOT:+$(realpath -m "$KVT_WAYLAND_SCREENSHOT")}

fail() { echo "FAIL: $*" >&2; exit 1; }

work=$(mktemp -d)
weston_pid="" program_pid=""
cleanup() {
    local pid
    for pid in $program_pid $weston_pid; do
        kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

# A runtime folder of its own holds the compositor's socket.
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
export WAYLAND_DISPLAY=wayland-kvt
# --debug lets weston-screenshooter take pictures.
weston --backend=headless-backend.so --use-pixman --socket="$WAYLAND_DISPLAY" --idle-time=0 --debug \
    >"$work/weston.log" 2>&1 &
weston_pid=$!
for _ in $(seq 100); do
    [ -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" ] && break
    kill -0 "$weston_pid" 2>/dev/null || { cat "$work/weston.log" >&2; fail "weston did not start"; }
    sleep 0.1
done
[ -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" ] || fail "weston made no socket within 10 s"

# No X display to fall back on: Wayland or nothing.
env -u DISPLAY QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=client timeout -k 5 60 "$program" 2>"$work/client.log" &
program_pid=$!

# Follows the toplevel's objects through the log; prints "mapped" once its
# surface was committed with a buffer after a configure was acknowledged and
# the compositor has put it on an output.
read -r -d '' follow <<'AWK' || true
match($0, /get_xdg_surface\(new id xdg_surface@[0-9]+, wl_surface@[0-9]+\)/) {
    split(substr($0, RSTART, RLENGTH), f, /[@,)]/); surface_of["xdg_surface@" f[2]] = "wl_surface@" f[4]
}
match($0, /xdg_surface@[0-9]+\.get_toplevel\(new id xdg_toplevel@[0-9]+\)/) {
    split(substr($0, RSTART, RLENGTH), f, /[@.)]/); toplevel_of["xdg_toplevel@" f[4]] = "xdg_surface@" f[2]
}
index($0, "-> xdg_toplevel@") && index($0, ".set_title(\"" title "\")") {
    match($0, /xdg_toplevel@[0-9]+/); xdg = toplevel_of[substr($0, RSTART, RLENGTH)]; surface = surface_of[xdg]
}
index($0, "-> xdg_toplevel@") && index($0, ".set_app_id(\"" app_id "\")") { app_id_set = 1 }
xdg != "" && index($0, "-> " xdg ".ack_configure(") { acked = 1 }
acked && index($0, "-> " surface ".attach(wl_buffer@") { attached = 1 }
attached && index($0, "-> " surface ".commit()") { committed = 1 }
committed && index($0, " " surface ".enter(wl_output@") && !index($0, "->") { shown = 1 }
END { if (app_id_set && shown) print "mapped"; else if (surface != "") print "seen " surface }
AWK

state=""
for _ in $(seq 300); do
    state=$(awk -v title="$title" -v app_id="$app_id" "$follow" "$work/client.log")
    [ "$state" = mapped ] && break
    kill -0 "$program_pid" 2>/dev/null || break
    sleep 0.1
done
if [ "$state" != mapped ]; then
    grep -v '^\[' "$work/client.log" >&2 || true
    fail "no window \"$title\" ($app_id) mapped on Wayland within 30 s${state:+ ($state)}"
fi
echo "Wayland window mapped: \"$title\", app id $app_id"

if [ -n "$screenshot" ]; then
    sleep 1 # let the first frame reach the output
    (cd "$work" && timeout 30 weston-screenshooter) || fail "weston-screenshooter failed"
    mv "$work"/wayland-screenshot-*.png "$screenshot"
    echo "screenshot: $screenshot"
fi
