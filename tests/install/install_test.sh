#!/usr/bin/env bash
# install_test.sh BUILD_DIR WORK_DIR CONSUMER_SOURCE GENERATOR [EXTRA_FLAGS]
# Installs BUILD_DIR into WORK_DIR/prefix, then builds and runs the consumer with
# find_package(DivaradoDudurIzudod) and again with pkg-config.
set -euo pipefail
build=$1 work=$2 consumer=$3 generator=$4 flags=${5:-}

rm -rf "$work"
mkdir -p "$work"
prefix=$work/prefix

lib=$(ls "$build"/src/libDivaradoDudurIzudod.so* 2>/dev/null | head -n 1 || true)
[ -n "$lib" ] || { echo "libDivaradoDudurIzudod.so is not built in $build" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >"$work/install.log"

libdir=$(dirname "$(find "$prefix" -name 'libDivaradoDudurIzudod.so' | head -n 1)")
[ -n "$libdir" ] || { echo "no shared library installed" >&2; exit 1; }
incdir=$prefix/include/DivaradoDudurIzudod
test -f "$incdir/host/moxcore/String.h"
test -f "$libdir/cmake/DivaradoDudurIzudod/DivaradoDudurIzudodConfig.cmake"
test -f "$libdir/pkgconfig/DivaradoDudurIzudod.pc"

# The interface and the host services are exported; the system's internals are not.
symbols=$(nm -DC --defined-only "$libdir/libDivaradoDudurIzudod.so")
grep -q 'DivaradoDudurIzudod::Initialize()' <<<"$symbols"
grep -q 'moxcore::string::UTF8to16' <<<"$symbols"
if grep -q 'appleaudiotoolbox::BuildATErrorMessage' <<<"$symbols"; then
    echo "internal symbols are exported" >&2
    exit 1
fi

# Every installed header compiles on its own terms, from the installed tree alone.
{
    find "$incdir" -name '*.h' | sort | sed 's|^\(.*\)$|#include "\1"|'
} >"$work/all_headers.cpp"
g++ -std=c++20 -Wall -Wextra -Werror -fsyntax-only -I"$incdir" "$work/all_headers.cpp"

# find_package
cmake -S "$consumer" -B "$work/cmake-build" -G "$generator" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >"$work/configure.log"
cmake --build "$work/cmake-build" >"$work/build.log"
[ "$("$work/cmake-build/consumer")" = "Stereo ok" ]

# pkg-config
export PKG_CONFIG_PATH=$libdir/pkgconfig
g++ -std=c++20 $flags "$consumer/main.cpp" -o "$work/pc-consumer" \
    $(pkg-config --cflags DivaradoDudurIzudod) $(pkg-config --libs DivaradoDudurIzudod)
[ "$(LD_LIBRARY_PATH=$libdir "$work/pc-consumer")" = "Stereo ok" ]
echo "install and consumers ok"
