#!/usr/bin/env bash
# The version that Source/FerriteVersion.cmake gives, on a repository made here: it grows
# with every commit as Debian versions compare (so a rebuilt package upgrades the installed
# one), marks changes not committed, and falls back to a VERSION file or BASE+unknown in a
# tree without history, which sorts below every commit's. Its files are rewritten only when
# the version changes, so that an unchanged commit rebuilds nothing.
# Usage: VersionTest.sh SOURCE-FOLDER
set -euo pipefail
script=$1/Source/FerriteVersion.cmake
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

version() {  # TREE: the version, from the files written into $work/out
    cmake -DSOURCE_DIR="$1" -DOUTPUT_DIR="$work/out" -DBASE_VERSION=0.1 -P "$script" ||
        fail "the script failed on $1"
    cat "$work/out/FerriteVersion.txt"
}
newer() {  # A B: A sorts above B as a Debian version
    dpkg --compare-versions "$1" gt "$2" || fail "$1 is not newer than $2"
}
commit() {
    git -C "$work/tree" -c user.name=T -c user.email=t@example.org commit -q --allow-empty \
        -m "$1"
}

mkdir "$work/tree"
git -C "$work/tree" init -q
echo a > "$work/tree/a"
git -C "$work/tree" add a
commit one
first=$(version "$work/tree")
hash=$(git -C "$work/tree" rev-parse --short=10 HEAD)
[ "$first" = "0.1.1+g$hash" ] || fail "first commit: $first"
grep -qx "#define FERRITE_VERSION \"$first\"" "$work/out/FerriteVersion.h" || fail "header"
grep -qx "set(FERRITE_VERSION_DATE \"[0-9]\{4\}-[0-9][0-9]-[0-9][0-9]\")" \
    "$work/out/FerriteVersionInfo.cmake" || fail "the commit's date"

touch -d '2000-01-01' "$work/out/FerriteVersion.h"
[ "$(version "$work/tree")" = "$first" ] || fail "the same commit, another version"
[ "$(stat -c %Y "$work/out/FerriteVersion.h")" = "$(date -d 2000-01-01 +%s)" ] ||
    fail "the header was rewritten for the same version"

echo b > "$work/tree/a"
dirty=$(version "$work/tree")
[ "$dirty" = "$first.dirty" ] || fail "changes not committed: $dirty"
newer "$dirty" "$first"
git -C "$work/tree" add a
commit two
second=$(version "$work/tree")
newer "$second" "$dirty"
# From commit 9 to 10 the count gains a digit, which a plain text order would get wrong.
for n in 3 4 5 6 7 8 9; do commit "$n"; done
ninth=$(version "$work/tree")
commit 10
tenth=$(version "$work/tree")
[[ $tenth == 0.1.10+g* ]] || fail "tenth commit: $tenth"
newer "$tenth" "$ninth"

# A tree without history: the VERSION file, else BASE+unknown, below every counted version.
mkdir "$work/tarball"
cp "$work/tree/a" "$work/tarball/"
unknown=$(version "$work/tarball")
[ "$unknown" = "0.1+unknown" ] || fail "without history: $unknown"
newer "$first" "$unknown"
grep -qx 'set(FERRITE_VERSION_DATE "")' "$work/out/FerriteVersionInfo.cmake" || fail "no date"
echo "0.1.7+gabcdef0123" > "$work/tarball/VERSION"
[ "$(version "$work/tarball")" = "0.1.7+gabcdef0123" ] || fail "the VERSION file"
# A tarball unpacked inside another repository takes nothing from that one.
mv "$work/tarball" "$work/tree/tarball"
[ "$(version "$work/tree/tarball")" = "0.1.7+gabcdef0123" ] || fail "the enclosing repository"
echo "versions $unknown < $first < $dirty < $second < $ninth < $tenth: OK"
