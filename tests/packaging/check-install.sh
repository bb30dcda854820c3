#!/usr/bin/env bash
# Installs a build into a scratch DESTDIR and checks what lands there: exactly
# the program and the console program, its licence, changelog, manual pages
# and bash completion, its desktop entry, its
# AppStream metainfo and its four icons, each valid and pointing at the others
# and agreeing with what the program says of itself (its generated kvtconfig.h).
# Usage: check-install.sh CMAKE BUILD_DIR CONFIG KVTCONFIG_H
set -euo pipefail
cmake_cmd=$1 build=$2 config=$3 header=$4

fail() { echo "FAIL: $*" >&2; exit 1; }
define() { sed -n "s/^#define $1 \"\(.*\)\"\$/\1/p" "$header"; }
name=$(define KVT_PROGRAM_NAME) cli=$(define KVT_CLI_NAME) version=$(define KVT_VERSION) title=$(define KVT_TITLE) id=$(define KVT_APP_ID)
[ -n "$name" ] && [ -n "$cli" ] && [ -n "$version" ] && [ -n "$title" ] && [ -n "$id" ] || fail "$header lacks a value"

root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
DESTDIR="$root" "$cmake_cmd" --install "$build" --config "$config" --prefix /usr >/dev/null
cd "$root/usr"

desktop=share/applications/$id.desktop metainfo=share/metainfo/$id.metainfo.xml

# Nothing else may be installed: no libraries, headers or test programs. A
# game and its manual page go where Debian keeps games.
expected="games/$name
games/$cli
share/doc/$name/copyright
share/doc/$name/changelog.gz
share/man/man6/$name.6.gz
share/man/man6/$cli.6.gz
share/bash-completion/completions/$cli
$desktop
$metainfo"
for size in 16 32 48 256; do
    expected+=$'\n'"share/icons/hicolor/${size}x${size}/apps/$name.png"
done
actual=$(find . -type f -printf '%P\n' | sort)
if [ "$actual" != "$(sort <<<"$expected")" ]; then
    diff <(sort <<<"$expected") <(echo "$actual") >&2 || true
    fail "installed files differ from the expected list (< expected, > installed)"
fi

[ -x "games/$name" ] || fail "program is not executable"
[ -x "games/$cli" ] || fail "console program is not executable"
grep -q '^MIT License' "share/doc/$name/copyright" || fail "the licence is not installed"
# Debian's changelog format; its first entry is this version.
changelog=$(zcat "share/doc/$name/changelog.gz")
grep -q "^$name ($version) [a-z]*; urgency=[a-z]*\$" <<<"${changelog%%$'\n'*}" ||
    fail "the changelog does not begin with version $version"
grep -Eq '^ -- .+ <.+@.+>  [A-Z][a-z]{2}, [0-9]{2} [A-Z][a-z]{2} [0-9]{4} [0-9:]{8} [+-][0-9]{4}$' <<<"$changelog" ||
    fail "the changelog's first entry is not signed and dated"

desktop-file-validate "$desktop" || fail "desktop entry is not valid"
appstreamcli validate --no-net --strict "$metainfo" || fail "metainfo is not valid"
# Also finds the desktop entry that the metainfo launches.
appstreamcli validate-tree --no-net --strict "$root" || fail "metainfo and desktop entry do not match"

# The entry starts the installed program, saving into Documents, names the
# installed icon, and matches the window by the class Qt gives it on X11, the
# program's name.
grep -qx "Exec=$name --documents" "$desktop" || fail "Exec does not start the program with --documents"
grep -qx "Icon=$name" "$desktop" || fail "Icon does not name the installed icon"
grep -qx "Name=$title" "$desktop" || fail "wrong Name"
grep -qx "StartupWMClass=$name" "$desktop" || fail "StartupWMClass is not the window's class"

# The metainfo describes this component, launches this entry, and lists this version.
grep -qF "<id>$id</id>" "$metainfo" || fail "metainfo id is not $id"
grep -qF "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
    fail "metainfo does not launch $id.desktop"
grep -q "<release version=\"$version\" date=\"[0-9]\{4\}-[0-9]\{2\}-[0-9]\{2\}\"" "$metainfo" ||
    fail "metainfo has no dated release $version"
if grep -qE '@[A-Za-z_]+@' "$desktop" "$metainfo"; then
    fail "a placeholder was left unconfigured"
fi

# Every icon is a PNG as large as the folder it sits in says.
for size in 16 32 48 256; do
    png="share/icons/hicolor/${size}x${size}/apps/$name.png"
    [ "$(head -c 8 "$png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "$png is not a PNG"
    read -r w h < <(od -An -tu4 --endian=big -j16 -N8 "$png")
    if [ "$w" != "$size" ] || [ "$h" != "$size" ]; then fail "$png is ${w}x$h"; fi
done

echo "install tree OK: $id"
