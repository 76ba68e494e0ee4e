#!/usr/bin/env bash
# Set up, build and run the main job: `divarado demo` on its own test signal.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
# The same configuration as scripts/test.sh, so the two share build/.
[ -f build/CMakeCache.txt ] || cmake -S . -B build "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
    "-DCMAKE_CXX_FLAGS_RELEASE=-O2" "-DCMAKE_C_FLAGS_RELEASE=-O2"
cmake --build build -j "$(nproc 2>/dev/null || echo 2)" --target divarado
exec build/tools/divarado/divarado demo "$@"
