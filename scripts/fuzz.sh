#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, AddressSanitizer and UBSan (in build-fuzz/) and runs
# every one of them for SECONDS (default 60), several at a time.
#   scripts/fuzz.sh [SECONDS] [TARGET ...]   targets by name (audiofile_wave, mcdemux, ...)
# Environment: FUZZ_JOBS targets at once (default: half the cores).
# Corpora grow in build-fuzz/fuzz-corpus/<target>; inputs that crash, hang or exhaust memory
# land in build-fuzz/fuzz-crashes/<target>/ (keep each as tests/reliability/regressions/<target>/).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
[ $# -gt 0 ] && shift
scripts/setup.sh

dir=build-fuzz
if [ ! -f "$dir/CMakeCache.txt" ]; then
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
        -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link \
        -DDD_SANITIZE=ON -DDD_BUILD_FUZZ=ON -DDD_BUILD_TESTS=OFF -DDD_BUILD_BENCH=OFF
fi
cmake --build "$dir" --target dd_fuzz -j "$(nproc)"

seeds=$dir/fuzz-seeds
fuzz/make_seeds.sh "$seeds" 2>/dev/null

# The seed kinds of each target.
declare -A kinds=(
    [audiofile_nohint]="wave aiff caf m4a adts mp3 ac3 amr flac"
    [audiofile_wave]=wave [audiofile_aiff]=aiff [audiofile_caf]=caf [audiofile_m4a]=m4a
    [audiofile_adts]=adts [audiofile_mp3]=mp3 [audiofile_ac3]=ac3 [audiofile_amr]=amr
    [audiofile_flac]=flac
    [mcdemux]="ts m2ts ps" [playlist]=playlist [avi]=avi
    [decoder_wav]="wave aiff caf flac" [decoder_mp3]="mp3 adts ac3 amr"
    [decoder_ts]="ts ps" [decoder_m2ts]="m2ts ts" [decoder_avi]=avi [decoder_m4a]=m4a
    [decoder_mxf]=mxf
)
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for f in "$dir"/fuzz/fuzz_*; do targets+=("${f##*/fuzz_}"); done
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
jobs=${FUZZ_JOBS:-$(( ($(nproc) + 1) / 2 ))}
logs=$dir/fuzz-logs
mkdir -p "$logs"

run() {
    local t=$1
    local corpus=$dir/fuzz-corpus/$t crashes=$dir/fuzz-crashes/$t
    mkdir -p "$corpus" "$crashes"
    local seed_dirs=()
    for k in ${kinds[$t]:-}; do seed_dirs+=("$seeds/$k"); done
    # One worker that is restarted after each failure, so that one run finds several.
    "$dir/fuzz/fuzz_$t" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
        -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len=262144 \
        -artifact_prefix="$crashes/" "$corpus" "${seed_dirs[@]}" >"$logs/$t.log" 2>&1 || true
    local execs
    execs=$(grep -ao 'exec/s: [0-9]*\|#[0-9]*' "$logs/$t.log" | grep '^#' | tail -1 || true)
    echo "$t: ${seconds}s, ${execs:-#0} executions, $(ls "$crashes" | wc -l) saved failures"
}

for t in "${targets[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
    run "$t" &
done
wait

failures=$(find "$dir/fuzz-crashes" -type f | wc -l)
echo "saved failures: $failures (in $dir/fuzz-crashes)"
[ "$failures" -eq 0 ]
