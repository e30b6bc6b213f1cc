#!/usr/bin/env bash
# Makes the Debian package with cpack into a temporary folder and checks its fields and the
# files it holds: Depends found from the binaries (Qt 5, Qwt, the FFmpeg libraries), the
# version (the build's, which the programs print), section, maintainer, copyright and
# changelog, and no probe in /usr/bin.
# Usage: DebianPackageTest.sh BUILD-FOLDER VERSION-FILE
set -euo pipefail
build=$1 version=$(cat "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$work" > "$work/cpack.log" 2>&1) ||
    { cat "$work/cpack.log"; exit 1; }
package=$(ls "$work"/ferrite_"$version"_*.deb) || fail "no ferrite_${version}_ARCH.deb"
dpkg-deb -I "$package"
dpkg-deb -c "$package"

field() { dpkg-deb -f "$package" "$1"; }
[ "$(field Package)" = ferrite ] || fail "Package"
[ "$(field Version)" = "$version" ] || fail "Version"
[ "$(field Section)" = video ] || fail "Section"
[ -n "$(field Maintainer)" ] || fail "Maintainer"
[ -n "$(field Description)" ] || fail "Description"
depends=$(field Depends)
for library in libqt5widgets5 libqt5gui5 libqt5core5a libqwt-qt5 libavformat libavcodec \
    libavfilter libswscale libavutil libc6 libstdc++6; do
    grep -q "$library" <<< "$depends" || fail "Depends lacks $library: $depends"
done

files=$(dpkg-deb -c "$package" | awk '{print $6}')
for file in ./usr/bin/ferrite ./usr/bin/ferrite-measure ./usr/lib/ferrite/ffprobe \
    ./usr/share/applications/ferrite.desktop ./usr/share/doc/ferrite/copyright \
    ./usr/share/doc/ferrite/changelog.gz ./usr/share/metainfo/org.example.ferrite.metainfo.xml \
    ./usr/share/man/man1/ferrite.1.gz ./usr/share/icons/hicolor/48x48/apps/ferrite.png; do
    grep -qx -- "$file" <<< "$files" || fail "the package lacks $file"
done
! grep -q '^\./usr/bin/ffprobe$' <<< "$files" || fail "the probe is in /usr/bin"
! grep -q '^\./usr/local' <<< "$files" || fail "files under /usr/local"
# Owned by root, directories 0755, as dpkg expects.
! dpkg-deb -c "$package" | awk '$2 != "root/root"' | grep -q . || fail "files not root's"
! dpkg-deb -c "$package" | awk '/^d/ && $1 != "drwxr-xr-x"' | grep -q . ||
    fail "directories not 0755"
echo "package $(basename "$package"), $(stat -c %s "$package") bytes: OK"
