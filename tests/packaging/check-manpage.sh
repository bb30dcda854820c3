#!/usr/bin/env bash
# Checks the built manual page against the built program: it formats without
# a warning, its heading carries the version the program reports, and it
# documents every option the program's --help lists.
# Usage: check-manpage.sh PROGRAM MANPAGE.gz
set -euo pipefail
program=$1 manpage=$2

fail() { echo "FAIL: $*" >&2; exit 1; }

source=$(zcat "$manpage")
if grep -qE '@[A-Za-z_]+@' <<<"$source"; then fail "a placeholder was left unconfigured"; fi
# groff says nothing about a clean page; lintian runs man with warnings too.
warnings=$(groff -man -Tutf8 -ww -z <<<"$source" 2>&1)
[ -z "$warnings" ] || fail "groff warns: $warnings"

read -r name version < <(env -u DISPLAY -u WAYLAND_DISPLAY "$program" --version)
grep -q "^\.TH \"[^\"]*\" 6 \"[0-9-]*\" \"$name $version\" " <<<"$source" ||
    fail "the heading does not name section 6 and $name $version"
grep -qx "$name \\\\- .*" <<<"$source" || fail "no NAME line for $name"

# Each option of --help, as "-h, --help", must appear as the page spells it.
options=$(env -u DISPLAY -u WAYLAND_DISPLAY "$program" --help | sed -n 's/^  \(-[a-z]\), \(--[a-z-]*\) .*/\1 \2/p')
[ -n "$options" ] || fail "--help lists no options"
while read -r short long; do
    man_short=${short//-/\\-} man_long=${long//-/\\-}
    grep -qF ".BR $man_short \", \" $man_long" <<<"$source" || fail "the page does not document $short, $long"
done <<<"$options"
echo "manual page OK: $(wc -l <<<"$options") options of $name $version"
