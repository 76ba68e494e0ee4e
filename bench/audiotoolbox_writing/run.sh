#!/usr/bin/env bash
# Encoding 10 minutes of 44.1 kHz 16-bit stereo to 128 kbit/s AAC (ADTS), side by side with ffmpeg:
#   ours: audiotoolbox_write_aac --file=RAW (ExtAudioFile, 4096-frame writes, to /dev/null)
#   peer: ffmpeg -f s16le -ar 44100 -ac 2 -i RAW -c:a aac -b:a 128k -f adts -y /dev/null
# Usage: bench/audiotoolbox_writing/run.sh [BUILD_DIR] [RUNS]. The raw input is made once by sox
# in BUILD_DIR/bench-data. Runs alternate; both are timed as whole processes (start-up included),
# and the benchmark's own time for the encoding is shown too. Prints medians and the ratio.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
runs=${2:-5}
tool="$build/bench/audiotoolbox_writing/audiotoolbox_write_aac"
[ -x "$tool" ] || cmake --build "$build" --target audiotoolbox_write_aac
data="$build/bench-data"
raw="$data/atwrite_10min_s16_stereo.raw"
mkdir -p "$data"
if [ ! -f "$raw" ]; then
    echo "making $raw ..."
    sox -R -V1 -n -r 44100 -c 2 -b 16 -e signed -t raw "$raw.tmp" synth 600 pinknoise vol 0.5 &&
        mv "$raw.tmp" "$raw"
fi
frames=$(( $(stat -c %s "$raw") / 4 ))
[ "$frames" -ge $((600 * 44100)) ] || { echo "input is only $frames frames" >&2; exit 1; }

now() { date +%s.%N; }
once=(--benchmark_min_time=0.000001 --benchmark_repetitions=1)
cat "$raw" >/dev/null  # warm the page cache for both
ours=() peer=() inner=()
for _ in $(seq "$runs"); do
    t0=$(now)
    out=$("$tool" --file="$raw" "${once[@]}" --benchmark_format=json 2>/dev/null)
    t1=$(now)
    ffmpeg -nostdin -v error -f s16le -ar 44100 -ac 2 -i "$raw" -c:a aac -b:a 128k -f adts \
        -y /dev/null
    t2=$(now)
    ours+=("$(awk "BEGIN {print $t1 - $t0}")")
    peer+=("$(awk "BEGIN {print $t2 - $t1}")")
    inner+=("$(printf '%s\n' "$out" | awk -F': ' '/"real_time"/ {gsub(/,/, "", $2); print $2 / 1000; exit}')")
    got=$(printf '%s\n' "$out" | awk -F': ' '/"frames"/ {gsub(/,/, "", $2); print int($2); exit}')
    [ "$got" = "$frames" ] || { echo "encoded $got frames of $frames" >&2; exit 1; }
done
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
mo=$(median "${ours[@]}"); mp=$(median "${peer[@]}"); mi=$(median "${inner[@]}")
echo "input: $raw, $frames frames, $(nproc) cores, $runs runs each"
printf '%-28s %10.3f s\n' "ours (process)" "$mo" "ours (benchmark, in process)" "$mi" \
    "ffmpeg (process)" "$mp"
awk "BEGIN {printf \"ratio ours/ffmpeg: %.3f (processes), %.3f (benchmark time)\\n\", $mo / $mp, $mi / $mp}"
