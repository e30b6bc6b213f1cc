#!/usr/bin/env bash
# Configures and compiles the plain C++ libraries of Ferrite (kernel, record format, analysis;
# Tests/Package/Arm64) for arm64 with Debian's cross compiler, warnings as errors, and checks
# that the kernel holds no AVX2 loops there. The libraries over Qt and FFmpeg would need
# those for arm64 too and are left out. Skips (exit status 77) where the cross compiler
# (g++-aarch64-linux-gnu) is not installed.
# Usage: Arm64BuildTest.sh SOURCE-FOLDER
set -euo pipefail
source_dir=$1
compiler=aarch64-linux-gnu-g++
command -v "$compiler" > /dev/null ||
    { echo "SKIPPED: no arm64 cross compiler ($compiler, package g++-aarch64-linux-gnu)"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# nlohmann's JSON is headers alone, the same for every architecture; the cross compiler does
# not search the build machine's /usr/include, so it gets that folder alone.
mkdir -p "$work/include"
ln -s /usr/include/nlohmann "$work/include/nlohmann"
cat > "$work/toolchain.cmake" << TOOLCHAIN
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_CXX_COMPILER $compiler)
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
TOOLCHAIN
cmake -S "$source_dir/Tests/Package/Arm64" -B "$work/build" \
    -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS="-isystem $work/include" > "$work/configure.log" 2>&1 ||
    { cat "$work/configure.log"; fail "configure"; }
cmake --build "$work/build" -j"${FERRITE_JOBS:-$(nproc)}" > "$work/build.log" 2>&1 ||
    { cat "$work/build.log"; fail "the arm64 build"; }

for library in Measure/libferrite_measure.a Record/libferrite_record.a \
    Analysis/libferrite_analysis.a; do
    [ -f "$work/build/$library" ] || fail "no $library"
    aarch64-linux-gnu-objdump -f "$work/build/$library" | grep -q 'architecture: aarch64' ||
        fail "$library is not arm64"
done
! aarch64-linux-gnu-nm -C "$work/build/Measure/libferrite_measure.a" | grep -q 'Avx2::' ||
    fail "the arm64 kernel holds AVX2 loops"
echo "the plain C++ libraries build for arm64: OK"
