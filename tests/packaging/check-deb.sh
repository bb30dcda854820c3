#!/usr/bin/env bash
# Checks a built .deb: its contents and control fields, then installs it with
# apt (as root), starts the installed program once in a scratch X server,
# waits for its window, checks its icon and closes it again. Removes the
# package afterwards.
# Usage: check-deb.sh FILE.deb
# With KVT_SCREENSHOT=FILE.png set, also saves a picture of the screen with
# the program's window on it.
set -euo pipefail

[ "$#" -eq 1 ] || { echo "usage: $0 FILE.deb" >&2; exit 2; }
deb=$(realpath "$1")
screenshot=${KVT_SCREENSHOT:+$(realpath -m "$KVT_SCREENSHOT")}
title='The KVT Name Zurazazivar'

fail() { echo "FAIL: $*" >&2; exit 1; }

# --- contents --------------------------------------------------------------
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $NF }' | sed 's|^\./|/|' | sort)
expected="/usr/bin/kvt-name-zurazazivar
/usr/share/doc/kvt-name-zurazazivar/copyright"
for size in 16 32 48 256; do
    expected+=$'\n'"/usr/share/icons/hicolor/${size}x${size}/apps/kvt-name-zurazazivar.png"
done
desktop=$(grep -x '/usr/share/applications/[^/]*\.desktop' <<<"$files") || fail "no desktop entry"
app_id=$(basename "$desktop" .desktop)
expected+=$'\n'"$desktop"$'\n'"/usr/share/metainfo/$app_id.metainfo.xml"
if [ "$files" != "$(sort <<<"$expected")" ]; then
    diff <(sort <<<"$expected") <(echo "$files") >&2 || true
    fail "package files differ from the expected list (< expected, > packaged)"
fi

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = kvt-name-zurazazivar ] || fail "wrong package name"
[ "$(field Section)" = games ] || fail "section is not games"
depends=$(field Depends)
for pkg in libqt6widgets6 libqt6gui6 libqt6core6 qt6-qpa-plugins; do
    grep -Eq "(^|, )$pkg( |,|$)" <<<"$depends" || fail "Depends lacks $pkg: $depends"
done
echo "package contents OK: $(field Package) $(field Version) ($depends)"

# --- install and start -----------------------------------------------------
[ "$(id -u)" -eq 0 ] || fail "installing the package needs root"
export DEBIAN_FRONTEND=noninteractive
trap 'timeout 300 apt-get remove -y -q kvt-name-zurazazivar >/dev/null || true' EXIT
# --reinstall, so a package left behind by an earlier run is replaced.
timeout 600 apt-get install -y -q --reinstall "$deb" >/dev/null
[ -x /usr/bin/kvt-name-zurazazivar ] || fail "the program was not installed"

# Runs inside the X server: start the program, wait for its window by
# caption, check its icon, optionally photograph the screen, close the program. A script of
# its own, since xvfb-run's sh does not pass bash functions on.
read -r -d '' run_once <<'INNER' || true
screenshot=$1 title=$2
# timeout bounds the program's life, and so the wait below; a TERM sent to
# it is passed on to the program.
timeout -k 5 60 /usr/bin/kvt-name-zurazazivar &
pid=$!
window=$(timeout 30 xdotool search --sync --name "^$title\$" | head -n 1)
if [ -z "$window" ]; then
    kill "$pid" 2>/dev/null
    echo "FAIL: no window captioned \"$title\" within 30 s" >&2
    exit 1
fi
echo "window $window: $(xdotool getwindowname "$window")"
status=0
# The window carries the program's own icon, at least at the two classic sizes.
icons=$(xprop -id "$window" _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)' | tr '\n' ' ')
case "$icons" in
    *"(16 x 16)"*"(32 x 32)"*) echo "window icons: $icons" ;;
    *) echo "FAIL: the window has no 16 and 32 pixel icons: '$icons'" >&2; status=1 ;;
esac
if [ -n "$screenshot" ]; then
    sleep 1  # let the first paint finish
    timeout 30 import -window root "$screenshot" || status=1
fi
kill "$pid"
wait "$pid"
exit $status
INNER
timeout 120 xvfb-run -a -s '-screen 0 1024x768x24' bash -c "$run_once" run_once "$screenshot" "$title" ||
    fail "the installed program did not show its window"
echo "installed program OK"
