#!/usr/bin/env bash
# Makes the Debian package with cpack, as DebianPackageTest does, and runs Lintian on it with
# every tag shown (-I -E --pedantic): any tag it prints fails. What the package justifies is
# in its own overrides (packaging/lintian-overrides), which Lintian reads from the package.
# Skips (exit status 77) where Lintian is not installed, and for a build whose programs are
# not hardened (HARDENED OFF: a Debug or sanitizer build, which no package is made from).
# Usage: LintianTest.sh BUILD-FOLDER HARDENED
set -euo pipefail
build=$1 hardened=$2
command -v lintian > /dev/null || { echo "SKIPPED: lintian is not installed"; exit 77; }
[ "$hardened" = ON ] ||
    { echo "SKIPPED: a build without Debian's hardening flags (Debug or sanitizers)"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$build" && cpack -G DEB -B "$work" > "$work/cpack.log" 2>&1) ||
    { cat "$work/cpack.log"; exit 1; }
package=$(ls "$work"/ferrite_*.deb)
# Lintian's note that it runs as root (CI's user) is no tag of the package.
status=0
lintian -I -E --pedantic "$package" > "$work/tags" 2> "$work/errors" || status=$?
grep -v 'running with root privileges is not recommended' "$work/errors" >&2 || true
cat "$work/tags"
[ ! -s "$work/tags" ] || { echo "FAIL: Lintian tags the package" >&2; exit 1; }
[ "$status" -eq 0 ] || { echo "FAIL: lintian exit status $status" >&2; exit 1; }
echo "$(basename "$package"): no Lintian tag at -I -E --pedantic"
