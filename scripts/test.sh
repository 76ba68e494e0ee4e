#!/usr/bin/env bash
# Set up, build and run the tests.
#   scripts/test.sh              optimised build with assertions, in build/
#   scripts/test.sh --sanitize   the same with AddressSanitizer and UBSan, in build-asan/
#   scripts/test.sh --tsan       ThreadSanitizer, in build-tsan/ (the concurrency tests)
#   --reliability                with either build: only the reliability tests (fuzz
#                                regressions, damaged files, failing writes, resources,
#                                concurrency), built without the rest of the tests
# Further arguments after -- go to ctest (for example -- -R Decoder).
set -euo pipefail
cd "$(dirname "$0")/.."

mode=release
only_reliability=0
ctest_args=()
while [ $# -gt 0 ]; do
    case "$1" in
        --sanitize) mode=asan ;;
        --tsan) mode=tsan ;;
        --reliability) only_reliability=1 ;;
        --) shift; ctest_args=("$@"); break ;;
        -h|--help) sed -n '2,10p' "$0"; exit 0 ;;
        *) echo "unknown option: $1" >&2; exit 2 ;;
    esac
    shift
done

scripts/setup.sh

jobs=$(nproc 2>/dev/null || echo 2)
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)

# Release builds keep their assertions (the project strips NDEBUG). Debug information is left
# out of the test build and kept to line tables in the sanitizer builds: it costs a third of the
# compile time, and line tables are all a sanitizer report needs.
case "$mode" in
    release) dir=build; flags=(-DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2" "-DCMAKE_C_FLAGS_RELEASE=-O2") ;;
    asan) dir=build-asan; flags=(-DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O1 -g1" "-DCMAKE_C_FLAGS_RELEASE=-O1 -g1" -DDD_SANITIZE=ON -DDD_BUILD_BENCH=OFF) ;;
    tsan) dir=build-tsan; flags=(-DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O1 -g1" "-DCMAKE_C_FLAGS_RELEASE=-O1 -g1" -DDD_TSAN=ON -DDD_BUILD_BENCH=OFF) ;;
esac

if [ ! -f "$dir/CMakeCache.txt" ]; then
    cmake -S . -B "$dir" "${generator[@]}" "${flags[@]}"
else
    cmake -S . -B "$dir" "${flags[@]}" >/dev/null
fi
build_args=()
[ "$only_reliability" = 1 ] && build_args=(--target dd_reliability_tests)
cmake --build "$dir" -j "$jobs" "${build_args[@]}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1}
label_args=()
[ "$mode" = tsan ] && label_args=(-L concurrency)
[ "$only_reliability" = 1 ] && label_args=(-L 'reliability|concurrency')
ctest --test-dir "$dir" --output-on-failure -j "$jobs" "${label_args[@]}" "${ctest_args[@]}"
