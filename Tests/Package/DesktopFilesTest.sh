#!/usr/bin/env bash
# The files for the desktop: the AppStream entry is valid (appstreamcli validate, pedantic)
# and launches the desktop entry installed; the MIME entry, compiled by update-mime-database
# as the system compiles it, types NAME.ferrite.csv as application/x-ferrite-stats, a kind
# of text/csv; and the desktop entry opens that type. Skips (exit status 77) where
# appstreamcli or update-mime-database is not installed.
# Usage: DesktopFilesTest.sh SOURCE-FOLDER
set -euo pipefail
packaging=$1/packaging
for tool in appstreamcli update-mime-database; do
    command -v "$tool" > /dev/null || { echo "SKIPPED: $tool is not installed"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

metainfo=$packaging/org.example.ferrite.metainfo.xml
appstreamcli validate --no-net --pedantic "$metainfo" || fail "the AppStream entry"
grep -q '<launchable type="desktop-id">ferrite.desktop</launchable>' "$metainfo" ||
    fail "the AppStream entry launches no ferrite.desktop"
grep -q '<mediatype>application/x-ferrite-stats</mediatype>' "$metainfo" ||
    fail "the AppStream entry does not provide the statistics file's type"

mkdir -p "$work/mime/packages"
cp "$packaging/ferrite-mime.xml" "$work/mime/packages/ferrite.xml"
XDG_DATA_HOME=$work XDG_DATA_DIRS=$work update-mime-database "$work/mime" 2> "$work/mime.log" || { cat "$work/mime.log"; fail "MIME"; }
[ ! -s "$work/mime.log" ] || { cat "$work/mime.log"; fail "update-mime-database warns"; }
grep -qx '[0-9]*:application/x-ferrite-stats:\*\.ferrite\.csv' "$work/mime/globs2" ||
    fail "no glob *.ferrite.csv: $(cat "$work/mime/globs2")"
grep -qx 'application/x-ferrite-stats text/csv' "$work/mime/subclasses" ||
    fail "the statistics file is no kind of text/csv"

grep -q '^MimeType=.*;application/x-ferrite-stats;' "$packaging/ferrite.desktop" ||
    fail "the desktop entry does not open statistics files"
echo "AppStream entry, MIME type and desktop entry: OK"
