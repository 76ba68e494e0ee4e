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

# The interface and the host services are exported; the system's internals are not, nor the
# instantiations of the standard library's and Boost's templates it is built from.
symbols=$(nm -DC --defined-only "$libdir/libDivaradoDudurIzudod.so" | cut -d' ' -f3-)
grep -q '^DivaradoDudurIzudod::Initialize()' <<<"$symbols"
grep -q '^DivaradoDudurIzudod::Decoder::ReadAudio(' <<<"$symbols"
# The Decoder's queries of tracks, start and timecode, which the tool calls as a host would.
for query in GetAudioTracks SelectAudioTrack GetSelectedAudioTrack GetStartFrame GetStartTimecode; do
    grep -q "^DivaradoDudurIzudod::Decoder::$query(" <<<"$symbols"
done
grep -q '^DivaradoDudurIzudod::Encoder::GetSupportedBitRates(' <<<"$symbols"
grep -q '^moxcore::string::UTF8to16' <<<"$symbols"
grep -q '^typeinfo for moxcore::allocator::OutOfMemory' <<<"$symbols"
others=$(grep -Ev '^((typeinfo|typeinfo name|vtable) for )?(DivaradoDudurIzudod|moxcore|moxmediatypes|Orv|Plinth)::' <<<"$symbols" || true)
if [ -n "$others" ]; then
    echo "the library exports more than its interface:" >&2
    head -n 20 <<<"$others" >&2
    exit 1
fi

# Every installed header compiles on its own terms, from the installed tree alone.
{
    find "$incdir" -name '*.h' | sort | sed 's|^\(.*\)$|#include "\1"|'
} >"$work/all_headers.cpp"
g++ -std=c++20 -Wall -Wextra -Werror -fsyntax-only -I"$incdir" "$work/all_headers.cpp"

# find_package: the target brings C++20 (the consumer sets no standard), and a consumer's
# C++23 stays C++23.
cmake -S "$consumer" -B "$work/cmake-build" -G "$generator" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >"$work/configure.log"
cmake --build "$work/cmake-build" >"$work/build.log"
version=$(sed -n 's/^#define DIVARADO_VERSION_STRING "\(.*\)"$/\1/p' "$incdir/DivaradoDudurIzudod/Version.h")
[ -n "$version" ]
[ "$("$work/cmake-build/consumer")" = "Stereo ok $version" ]
cmake -S "$consumer" -B "$work/cmake-build-23" -G "$generator" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_CXX_STANDARD=23 -DCMAKE_CXX_FLAGS="$flags -DDD_EXPECT_CPLUSPLUS=202100L" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags" >"$work/configure-23.log"
cmake --build "$work/cmake-build-23" >"$work/build-23.log"

# pkg-config, as on a machine without FFmpeg's development files: only the prefix is searched,
# and its flags with the consumer's own standard build the consumer. They force no standard,
# so C++23 stays C++23.
export PKG_CONFIG_LIBDIR=$libdir/pkgconfig
unset PKG_CONFIG_PATH
cflags=$(pkg-config --cflags DivaradoDudurIzudod)
libs=$(pkg-config --libs DivaradoDudurIzudod)
if grep -q -- '-std=' <<<"$cflags"; then
    echo "pkg-config's Cflags force a language standard: $cflags" >&2
    exit 1
fi
g++ -std=c++20 $flags "$consumer/main.cpp" -o "$work/pc-consumer" $cflags $libs
[ "$(LD_LIBRARY_PATH=$libdir "$work/pc-consumer")" = "Stereo ok $version" ]
g++ -std=c++23 -DDD_EXPECT_CPLUSPLUS=202100L $flags "$consumer/main.cpp" -o "$work/pc-consumer-23" \
    $cflags $libs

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
# As bash calls it: the line up to the cursor (COMP_WORDS splits CATEGORY:LEVEL at its colon).
complete_line() {
    bash -c 'source "$1"; COMP_LINE=$2; COMP_POINT=${#2}; _divarado
             printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "' _ "$completion" "$1"
}
expect_completion() {
    local got
    got=$(complete_line "$1")
    [ "$got" = "$2" ] || { echo "completing '$1': '$got', not '$2'" >&2; exit 1; }
}
expect_completion 'divarado dec' 'decode '
expect_completion 'divarado decode in.wav --sample' '--sample-format '
expect_completion 'divarado decode in.wav --sample-format ' 'f32 s16 s24 s32 '
expect_completion 'divarado encode in.wav --format ' 'AAC AAC1 AAC2 '
expect_completion 'divarado encode in.wav --mode c' 'cbr cvbr '
expect_completion 'divarado caps ' 'AAC AAC1 AAC2 '
expect_completion 'divarado caps AAC --channels 7 --sample-rate 4' '44100 48000 '
expect_completion 'divarado help d' 'decode demo '
expect_completion 'divarado --trace MC' "$(printf 'MCCallback:%s ' 0 1 2 3 4 5 6 7 8)"
expect_completion 'divarado info --trace libav:' '0 1 2 3 4 5 6 7 8 '
# File names where a file goes.
mkdir -p "$work/names" && touch "$work/names/song.wav"
(cd "$work/names" && expect_completion 'divarado info so' 'song.wav ')
echo "install and consumers ok"
