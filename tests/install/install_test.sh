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
version=$(sed -n 's/^#define DIVARADO_VERSION_STRING "\(.*\)"$/\1/p' "$incdir/DivaradoDudurIzudod/Version.h")
[ -n "$version" ]
[ "$("$work/cmake-build/consumer")" = "Stereo ok $version" ]

# pkg-config, as on a machine without FFmpeg's development files: only the prefix is searched,
# and the flags alone build the consumer (C++20 among them).
export PKG_CONFIG_LIBDIR=$libdir/pkgconfig
unset PKG_CONFIG_PATH
cflags=$(pkg-config --cflags DivaradoDudurIzudod)
libs=$(pkg-config --libs DivaradoDudurIzudod)
grep -q -- '-std=c++20' <<<"$cflags"
g++ $flags "$consumer/main.cpp" -o "$work/pc-consumer" $cflags $libs
[ "$(LD_LIBRARY_PATH=$libdir "$work/pc-consumer")" = "Stereo ok $version" ]

# The version: headers, package and SONAME agree.
[ "$(pkg-config --modversion DivaradoDudurIzudod)" = "$version" ]
test -f "$libdir/libDivaradoDudurIzudod.so.$version"
test -e "$libdir/libDivaradoDudurIzudod.so.${version%%.*}"

# The tool, its man page (when help2man made one) and its bash completion.
[ "$("$prefix/bin/divarado" --version)" = "divarado $version" ]
# No empty entry in the tool's library search path, in the build tree or installed: the loader
# takes one for the current directory.
for tool in "$build/tools/divarado/divarado" "$prefix/bin/divarado"; do
    runpath=$(readelf -d "$tool" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]$/\1/p')
    [ -n "$runpath" ] || { echo "$tool has no search path" >&2; exit 1; }
    case ":$runpath:" in
        *::*) echo "$tool: an empty entry in its search path '$runpath'" >&2; exit 1 ;;
    esac
done
(cd "$work" && [ "$("$build/tools/divarado/divarado" --version)" = "divarado $version" ])
if command -v help2man >/dev/null; then
    # The commands' own help is in it too.
    grep -q -- 'sample-format' "$prefix/share/man/man1/divarado.1"
fi
completion=$prefix/share/bash-completion/completions/divarado
complete_words() {
    bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _divarado
             printf "%s\n" "${COMPREPLY[@]}"' _ "$completion" "$@"
}
[ "$(complete_words divarado dec)" = decode ]
[ "$(complete_words divarado decode in.wav --sample)" = --sample-format ]
echo "install and consumers ok"
