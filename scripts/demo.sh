#!/usr/bin/env bash
# Set up, build and run the main job: `divarado demo` on its own test signal. It installs only
# what the library and the tool need (scripts/setup.sh --demo); the tests' packages stay with
# scripts/test.sh.
#   scripts/demo.sh [--keep]             build the tool and run the demo
#   scripts/demo.sh --configure DIR ...  only configure the demo's build in DIR (further
#                                        arguments go to cmake)
set -euo pipefail
cd "$(dirname "$0")/.."
configure_only=
if [ "${1:-}" = --configure ]; then
    configure_only=${2:?--configure needs a folder}
    shift 2
fi
scripts/setup.sh --demo
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
# The library and the tool alone: the tests and benchmarks need packages the demo does not.
flags=(-DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2" "-DCMAKE_C_FLAGS_RELEASE=-O2"
    -DDD_BUILD_TESTS=OFF -DDD_BUILD_BENCH=OFF)
if [ -n "$configure_only" ]; then
    exec cmake -S . -B "$configure_only" "${generator[@]}" "${flags[@]}" "$@"
fi
# scripts/test.sh's build serves as it is; without one, a build of the tool alone.
dir=build
if [ ! -f build/CMakeCache.txt ]; then
    dir=build-demo
    [ -f "$dir/CMakeCache.txt" ] || cmake -S . -B "$dir" "${generator[@]}" "${flags[@]}"
fi
cmake --build "$dir" -j "$(nproc 2>/dev/null || echo 2)" --target divarado
exec "$dir/tools/divarado/divarado" demo "$@"
