#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what it holds and that the installed
# programs work on their own: from another working folder, with a PATH that holds nothing,
# the window without a display for --version and, offscreen, running its probe from the
# private folder on a file named on its command line. An install from a build that lacks a
# file it takes (a manual page, after a build of the programs alone) copies nothing and says
# what to build.
# Usage: InstalledFilesTest.sh BUILD-FOLDER VERSION-FILE
set -euo pipefail
build=$1 version=$(cat "$2")
work=$(mktemp -d)
page=$build/packaging/ferrite-measure.1.gz
trap '[ ! -e "$work/page" ] || mv "$work/page" "$page"; rm -rf "$work"' EXIT
prefix=$work/prefix
fail() { echo "FAIL: $*" >&2; exit 1; }

mv "$page" "$work/page"
! cmake --install "$build" --prefix "$prefix" > "$work/install.log" 2>&1 ||
    fail "installed without the manual page"
grep -q "Build everything first: cmake --build $build" "$work/install.log" ||
    fail "the install does not say what to build: $(cat "$work/install.log")"
[ ! -e "$prefix" ] || fail "an install that failed copied files: $(find "$prefix" -type f)"
mv "$work/page" "$page"

cmake --install "$build" --prefix "$prefix" > "$work/install.log" ||
    { cat "$work/install.log"; exit 1; }

expected=(
    bin/ferrite
    bin/ferrite-measure
    lib/ferrite/ffprobe
    share/applications/ferrite.desktop
    share/bash-completion/completions/ferrite
    share/bash-completion/completions/ferrite-measure
    share/doc/ferrite/README.md
    share/doc/ferrite/changelog.gz
    share/doc/ferrite/copyright
    share/lintian/overrides/ferrite
    share/man/man1/ferrite-measure.1.gz
    share/man/man1/ferrite.1.gz
    share/metainfo/org.example.ferrite.metainfo.xml
    share/mime/packages/ferrite.xml
)
for size in 16 22 24 32 48 64 128 256; do
    expected+=("share/icons/hicolor/${size}x${size}/apps/ferrite.png")
done
actual=$(cd "$prefix" && find . -type f | sed 's|^\./||' | sort)
wanted=$(printf '%s\n' "${expected[@]}" | sort)
[ "$actual" = "$wanted" ] ||
    fail "installed files differ:"$'\n'"$(diff <(echo "$wanted") <(echo "$actual"))"
for program in bin/ferrite bin/ferrite-measure lib/ferrite/ffprobe; do
    [ -x "$prefix/$program" ] || fail "$program is not executable"
done
[ ! -e "$prefix/bin/ffprobe" ] || fail "the probe is in bin/, where it would shadow Debian's"

desktop-file-validate "$prefix/share/applications/ferrite.desktop" || fail "desktop entry"
grep -qx 'Exec=ferrite %f' "$prefix/share/applications/ferrite.desktop" || fail "Exec line"
for size in 16 48 256; do
    file "$prefix/share/icons/hicolor/${size}x${size}/apps/ferrite.png" |
        grep -q "PNG image data, $size x $size," || fail "icon of size $size"
done
for page in ferrite ferrite-measure; do
    gzip -t "$prefix/share/man/man1/$page.1.gz" || fail "manual page $page"
    # man's own checker: no warning from the formatter.
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/$page.1.gz" \
        2>&1 > /dev/null) || fail "manual page $page does not format"
    [ -z "$warnings" ] || fail "manual page $page: $warnings"
    zcat "$prefix/share/man/man1/$page.1.gz" | grep -q "Ferrite $version" ||
        fail "manual page $page without the version"
done

# The programs from another working folder, with nothing on PATH.
mkdir "$work/tapes"
cd "$work/tapes"
ffmpeg -nostdin -v error -f lavfi -i testsrc=size=320x240:rate=25:duration=8 -c:v ffv1 \
    clip.mkv
bare=(env -i "HOME=$work" PATH=/nonexistent LC_ALL=C.UTF-8)
# A sanitizer build keeps the settings ./test --sanitize gives it.
for setting in ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS TSAN_OPTIONS; do
    [ -z "${!setting:-}" ] || bare+=("$setting=${!setting}")
done
[ "$("${bare[@]}" "$prefix/bin/ferrite-measure" --version)" = "ferrite-measure $version" ] ||
    fail "ferrite-measure --version"
[ "$("${bare[@]}" "$prefix/bin/ferrite" --version)" = "ferrite $version" ] ||
    fail "ferrite --version without a display"
usage=$("${bare[@]}" "$prefix/lib/ferrite/ffprobe" 2>&1 || true)
grep -q "version $version\." <<< "$usage" || fail "the probe's usage text without the version"
"${bare[@]}" "$prefix/bin/ferrite-measure" -q clip.mkv || fail "ferrite-measure on a clip"
[ "$(wc -l < clip.mkv.ferrite.csv)" -eq 201 ] || fail "the statistics file of 200 frames"

# The window, named the clip, runs the probe of its private folder on it.
rm clip.mkv.ferrite.csv
"${bare[@]}" QT_QPA_PLATFORM=offscreen "$prefix/bin/ferrite" clip.mkv &
window=$!
probe=
for _ in $(seq 1 500); do
    for child in $(cat /proc/"$window"/task/*/children 2>/dev/null); do
        probe=$(readlink "/proc/$child/exe" 2>/dev/null || true)
        [ -n "$probe" ] && break 2
    done
    kill -0 "$window" 2>/dev/null || break
    sleep 0.02
done
kill "$window" 2>/dev/null || true
wait "$window" 2>/dev/null || true
[ "$probe" = "$prefix/lib/ferrite/ffprobe" ] || fail "the window ran '${probe:-no probe}'"
echo "installed files and programs: OK"
