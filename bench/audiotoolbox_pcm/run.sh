#!/usr/bin/env bash
# Reading a 10-minute 16-bit stereo WAV to 32-bit float, side by side with ffmpeg:
#   ours: audiotoolbox_pcm_read --file=FILE (AudioFile + ExtAudioFile, 4096-frame reads)
#   peer: ffmpeg -i FILE -f f32le -y /dev/null
# Usage: bench/audiotoolbox_pcm/run.sh [BUILD_DIR] [RUNS]. The WAV is made once by sox in
# BUILD_DIR/bench-data. Runs alternate; both are timed as whole processes (start-up included),
# and the benchmark's own time per read of the file is shown too. Prints medians and the ratio.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
runs=${2:-7}
tool="$build/bench/audiotoolbox_pcm/audiotoolbox_pcm_read"
[ -x "$tool" ] || cmake --build "$build" --target audiotoolbox_pcm_read
data="$build/bench-data"
file="$data/atpcm_10min_s16_stereo.wav"
mkdir -p "$data"
if [ ! -f "$file" ]; then
    echo "making $file ..."
    sox -R -V1 -n -r 44100 -c 2 -b 16 "$file.tmp.wav" synth 600 pinknoise vol 0.5 &&
        mv "$file.tmp.wav" "$file"
fi
frames=$(soxi -s "$file")
[ "$frames" -ge $((600 * 44100)) ] || { echo "input is only $frames frames" >&2; exit 1; }

now() { date +%s.%N; }
once=(--benchmark_min_time=0.000001 --benchmark_repetitions=1)
cat "$file" >/dev/null  # warm the page cache for both
ours=() peer=() inner=()
for _ in $(seq "$runs"); do
    t0=$(now)
    out=$("$tool" --file="$file" "${once[@]}" --benchmark_format=json)
    t1=$(now)
    ffmpeg -nostdin -v error -i "$file" -f f32le -y /dev/null
    t2=$(now)
    ours+=("$(awk "BEGIN {print $t1 - $t0}")")
    peer+=("$(awk "BEGIN {print $t2 - $t1}")")
    inner+=("$(printf '%s\n' "$out" | awk -F': ' '/"real_time"/ {gsub(/,/, "", $2); print $2 / 1000; exit}')")
    got=$(printf '%s\n' "$out" | awk -F': ' '/"frames"/ {gsub(/,/, "", $2); print int($2); exit}')
    [ "$got" = "$frames" ] || { echo "read $got frames of $frames" >&2; exit 1; }
done
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
mo=$(median "${ours[@]}"); mp=$(median "${peer[@]}"); mi=$(median "${inner[@]}")
echo "input: $file, $frames frames, $(nproc) cores, $runs runs each"
printf '%-26s %10.3f s\n' "ours (process)" "$mo" "ours (benchmark, in process)" "$mi" \
    "ffmpeg (process)" "$mp"
awk "BEGIN {printf \"ratio ours/ffmpeg: %.3f (processes), %.3f (benchmark time)\\n\", $mo / $mp, $mi / $mp}"
