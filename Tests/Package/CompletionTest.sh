#!/usr/bin/env bash
# The bash completion of both programs offers exactly the options their --help prints: those
# standing at the start of a line of the usage, and every --option the text names. Then it
# offers the option's value where it names a file or a folder, and a file otherwise.
# Usage: CompletionTest.sh SOURCE-FOLDER BUILD-FOLDER
set -euo pipefail
source_dir=$1 build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# What the completion of program offers for the words given, the last being completed.
complete_words() {  # PROGRAM WORD...
    bash --norc --noprofile -c '
        source "$1"; shift
        COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
        function=$(complete -p "$1" | sed -n "s/.* -F \([^ ]*\) .*/\1/p")
        "$function" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        printf "%s\n" "${COMPREPLY[@]}"' completion \
        "$source_dir/packaging/completion/$1" "$@" | sort -u
}

for program in ferrite ferrite-measure; do
    usage=$("$build/$program" --help)
    wanted=$( (grep -oE '^  -[a-zA-Z0-9]\b' <<< "$usage" | tr -d ' '
               grep -oE -- '--[a-z0-9][a-z0-9-]*' <<< "$usage"
               echo --) | sort -u)
    offered=$(complete_words "$program" -)
    [ "$offered" = "$wanted" ] || fail "$program's completion differs from its --help" \
        "(< --help, > completion):"$'\n'"$(diff <(echo "$wanted") <(echo "$offered"))"
done

mkdir -p "$work/tapes/box 12"
touch "$work/tapes/reel7.mkv" "$work/tapes/profile.json"
cd "$work/tapes"
[ "$(complete_words ferrite-measure --output b)" = "box 12" ] || fail "--output: a folder"
[ "$(complete_words ferrite-measure -j 4 re)" = reel7.mkv ] || fail "a video after -j N"
[ -z "$(complete_words ferrite-measure --threads r)" ] || fail "a number offered a file"
[ "$(complete_words ferrite --profile p)" = profile.json ] || fail "--profile: a file"
[ "$(complete_words ferrite -- -)" = "" ] || fail "options after --"
echo "bash completion: OK"
