#!/usr/bin/env bash
# Installs a build into a scratch DESTDIR and checks what lands there: exactly
# the program, its licence, its desktop entry, its AppStream metainfo and its
# four icons, each valid and pointing at the others.
# Usage: check-install.sh CMAKE BUILD_DIR CONFIG VERSION
set -euo pipefail
cmake_cmd=$1 build=$2 config=$3 version=$4

fail() { echo "FAIL: $*" >&2; exit 1; }

root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
DESTDIR="$root" "$cmake_cmd" --install "$build" --config "$config" --prefix /usr >/dev/null
cd "$root/usr"

desktops=(share/applications/*.desktop)
metainfos=(share/metainfo/*.metainfo.xml)
if [ "${#desktops[@]}" -ne 1 ] || [ ! -f "${desktops[0]}" ]; then fail "expected one desktop entry"; fi
if [ "${#metainfos[@]}" -ne 1 ] || [ ! -f "${metainfos[0]}" ]; then fail "expected one metainfo file"; fi
desktop=${desktops[0]} metainfo=${metainfos[0]}
app_id=$(basename "$desktop" .desktop)

# Nothing else may be installed: no libraries, headers or test programs.
expected="bin/kvt-name-zurazazivar
share/doc/kvt-name-zurazazivar/copyright
$desktop
$metainfo"
for size in 16 32 48 256; do
    expected+=$'\n'"share/icons/hicolor/${size}x${size}/apps/kvt-name-zurazazivar.png"
done
actual=$(find . -type f -printf '%P\n' | sort)
if [ "$actual" != "$(sort <<<"$expected")" ]; then
    diff <(sort <<<"$expected") <(echo "$actual") >&2 || true
    fail "installed files differ from the expected list (< expected, > installed)"
fi

[ -x bin/kvt-name-zurazazivar ] || fail "program is not executable"
grep -q '^MIT License' share/doc/kvt-name-zurazazivar/copyright || fail "the licence is not installed"

desktop-file-validate "$desktop" || fail "desktop entry is not valid"
appstreamcli validate --no-net --strict "$metainfo" || fail "metainfo is not valid"
# Also finds the desktop entry that the metainfo launches.
appstreamcli validate-tree --no-net --strict "$root" || fail "metainfo and desktop entry do not match"

# The entry starts the installed program and names the installed icon.
grep -qx 'Exec=kvt-name-zurazazivar' "$desktop" || fail "Exec does not name the program"
grep -qx 'Icon=kvt-name-zurazazivar' "$desktop" || fail "Icon does not name the installed icon"
grep -qx 'Name=The KVT Name Zurazazivar' "$desktop" || fail "wrong Name"

# The metainfo describes this component, launches this entry, and lists this version.
grep -qF "<id>$app_id</id>" "$metainfo" || fail "metainfo id is not $app_id"
[ "$(basename "$metainfo" .metainfo.xml)" = "$app_id" ] || fail "metainfo file name is not $app_id"
grep -qF "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
    fail "metainfo does not launch $app_id.desktop"
grep -q "<release version=\"$version\" date=\"[0-9]\{4\}-[0-9]\{2\}-[0-9]\{2\}\"" "$metainfo" ||
    fail "metainfo has no dated release $version"
if grep -qE '@[A-Za-z_]+@' "$desktop" "$metainfo"; then
    fail "a placeholder was left unconfigured"
fi

# Every icon is a PNG as large as the folder it sits in says.
for size in 16 32 48 256; do
    png="share/icons/hicolor/${size}x${size}/apps/kvt-name-zurazazivar.png"
    [ "$(head -c 8 "$png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "$png is not a PNG"
    read -r w h < <(od -An -tu4 --endian=big -j16 -N8 "$png")
    if [ "$w" != "$size" ] || [ "$h" != "$size" ]; then fail "$png is ${w}x$h"; fi
done

echo "install tree OK: $app_id"
