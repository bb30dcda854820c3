#!/usr/bin/env bash
# Checks a built .deb: its contents and control fields, and lintian's verdict;
# then installs it with apt (as root), starts the installed program once in a
# scratch X server, waits for its window, checks its icon and window class and
# closes it again, and once on a headless Wayland compositor (check-wayland.sh).
# Removes the package afterwards.
# Usage: check-deb.sh FILE.deb
# With KVT_SCREENSHOT=FILE.png set, also saves a picture of the screen with
# the program's window on it (and KVT_WAYLAND_SCREENSHOT, on Wayland).
set -euo pipefail

[ "$#" -eq 1 ] || { echo "usage: $0 FILE.deb" >&2; exit 2; }
deb=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
screenshot=${KVT_SCREENSHOT:+$(realpath -m "$KVT_SCREENSHOT")}
name=kvt-name-zurazazivar
program=/usr/games/$name
cli=kvt-names

fail() { echo "FAIL: $*" >&2; exit 1; }

# --- contents --------------------------------------------------------------
# A game: the program in /usr/games, its manual page in section 6.
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $NF }' | sed 's|^\./|/|' | sort)
expected="$program
/usr/games/$cli
/usr/share/doc/$name/copyright
/usr/share/doc/$name/changelog.gz
/usr/share/man/man6/$name.6.gz
/usr/share/man/man6/$cli.6.gz
/usr/share/bash-completion/completions/$cli"
for size in 16 32 48 256; do
    expected+=$'\n'"/usr/share/icons/hicolor/${size}x${size}/apps/$name.png"
done
desktop=$(grep -x '/usr/share/applications/[^/]*\.desktop' <<<"$files") || fail "no desktop entry"
app_id=$(basename "$desktop" .desktop)
expected+=$'\n'"$desktop"$'\n'"/usr/share/metainfo/$app_id.metainfo.xml"
if [ "$files" != "$(sort <<<"$expected")" ]; then
    diff <(sort <<<"$expected") <(echo "$files") >&2 || true
    fail "package files differ from the expected list (< expected, > packaged)"
fi

field() { dpkg-deb -f "$deb" "$1"; }
has() { grep -Eq "(^|, )$1( |,|$)" <<<"$2"; }
[ "$(field Package)" = "$name" ] || fail "wrong package name"
[ "$(field Section)" = games ] || fail "section is not games"
depends=$(field Depends) recommends=$(field Recommends)
for pkg in libqt6widgets6 libqt6gui6 libqt6core6 qt6-qpa-plugins; do
    has "$pkg" "$depends" || fail "Depends lacks $pkg: $depends"
done
for pkg in fonts-liberation qt6-wayland; do
    has "$pkg" "$recommends" || fail "Recommends lacks $pkg: $recommends"
done
echo "package contents OK: $(field Package) $(field Version) ($depends; recommends $recommends)"

# --- lintian ---------------------------------------------------------------
# Errors and warnings fail; the informational tags are shown.
lintian --fail-on error,warning --display-info "$deb" || fail "lintian has errors or warnings"
echo "lintian OK"

# --- install and start -----------------------------------------------------
[ "$(id -u)" -eq 0 ] || fail "installing the package needs root"
export DEBIAN_FRONTEND=noninteractive
trap 'timeout 300 apt-get remove -y -q kvt-name-zurazazivar >/dev/null || true' EXIT
# --reinstall, so a package left behind by an earlier run is replaced.
timeout 600 apt-get install -y -q --reinstall "$deb" >/dev/null
[ -x "$program" ] || fail "the program was not installed"
# The console program needs no display, and makes the window's first name.
made=$(env -u DISPLAY -u WAYLAND_DISPLAY "/usr/games/$cli" Marble) || fail "the installed $cli failed"
[ "$made" = Maelmabemax ] || fail "the installed $cli made '$made', not Maelmabemax"
echo "installed $cli OK: $made"
wm_class=$(sed -n 's/^StartupWMClass=//p' "$desktop")
title=$(sed -n 's/^Name=//p' "$desktop")

# Runs inside the X server: start the program, wait for its window by
# caption, check its icon and class, optionally photograph the screen, close
# the program. A script of its own, since xvfb-run's sh does not pass bash
# functions on.
read -r -d '' run_once <<'INNER' || true
screenshot=$1 title=$2 program=$3 wm_class=$4
# timeout bounds the program's life, and so the wait below; a TERM sent to
# it is passed on to the program.
timeout -k 5 60 "$program" &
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
# Docks match the window to its desktop entry by the class, WM_CLASS's second string.
class=$(xprop -id "$window" WM_CLASS)
case "$class" in
    *", \"$wm_class\"") echo "window class: $class" ;;
    *) echo "FAIL: the window's class is not the entry's StartupWMClass \"$wm_class\": $class" >&2; status=1 ;;
esac
if [ -n "$screenshot" ]; then
    sleep 1  # let the first paint finish
    timeout 30 import -window root "$screenshot" || status=1
fi
kill "$pid"
wait "$pid"
exit $status
INNER
timeout 120 xvfb-run -a -s '-screen 0 1024x768x24' bash -c "$run_once" run_once "$screenshot" "$title" \
    "$program" "$wm_class" || fail "the installed program did not show its window"
echo "installed program OK on X11"

timeout 120 "$here/check-wayland.sh" "$program" "$title" "$app_id" ||
    fail "the installed program did not show its window on Wayland"
echo "installed program OK on Wayland"
