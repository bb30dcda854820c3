#!/usr/bin/env bash
# Loads the console program's bash completion as bash-completion does, and
# checks what it offers for options, step lists and formats.
# Usage: check-completion.sh COMPLETION_FILE PROGRAM_NAME
set -uo pipefail
file=$1 name=$2

fail() { echo "FAIL: $*" >&2; exit 1; }

# shellcheck disable=SC1091
source /usr/share/bash-completion/bash_completion || fail "bash-completion is not installed"
# shellcheck disable=SC1090
source "$file" || fail "$file does not load"
function=$(complete -p "$name" 2>/dev/null | sed -n 's/.*-F \([^ ]*\) .*/\1/p')
[ -n "$function" ] || fail "no completion registered for $name"

# Outside a completion, compopt refuses to run; its options do not change
# what is offered.
compopt() { :; }

# offers LINE: what completing at the end of LINE offers, sorted, on one line.
offers() {
    COMP_LINE=$1 COMP_POINT=${#1}
    read -r -a COMP_WORDS <<<"$1"
    if [[ $1 == *' ' ]]; then COMP_WORDS+=(''); fi
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    "$function" "$name" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd ' '
}

check() {
    local got
    got=$(offers "$1")
    [ "$got" = "$2" ] || fail "after '$1': offered '$got', not '$2'"
}

check "$name --fo" "--format"
check "$name -f " "jsonl names report"
check "$name --format r" "report"
check "$name --seed " "random"
check "$name -s title-" "title-after title-before"
check "$name -s suffix,pre" "suffix,prefix"
check "$name --steps vowel1,v" "vowel1,vowel1 vowel1,vowel2 vowel1,vowel3 vowel1,vowel4 vowel1,vowel5"
check "$name -n " ""
check "$name --s" "--seed --steps"
echo "bash completion OK: $name"
