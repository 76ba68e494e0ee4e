#!/usr/bin/env bash
# Decoding a 10-minute AAC (M4A) and a 10-minute MP3 to 32-bit float, beside ffmpeg, and
# 1,000 random seek-and-read-4096 operations on each:
#   ours: audiotoolbox_compressed_read --file=FILE (AudioFile + ExtAudioFile, 4096-frame reads)
#   peer: ffmpeg -i FILE -f f32le -y /dev/null
# Usage: bench/audiotoolbox_compressed/run.sh [BUILD_DIR] [RUNS]. The files are made once (sox,
# ffmpeg's AAC encoder, lame) in BUILD_DIR/bench-data. Runs alternate; both are timed as whole
# processes (start-up included), and the benchmark's own time for the file is shown too.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
runs=${2:-5}
tool="$build/bench/audiotoolbox_compressed/audiotoolbox_compressed_read"
[ -x "$tool" ] || cmake --build "$build" --target audiotoolbox_compressed_read
data="$build/bench-data"
mkdir -p "$data"
src="$data/atcx_10min_stereo.wav"
if [ ! -f "$src" ]; then
    echo "making $src ..."
    sox -R -V1 -r 44100 -c 2 -n -b 16 "$src.tmp.wav" synth 600 pinknoise sine 100-8000 vol 0.4 &&
        mv "$src.tmp.wav" "$src"
fi
m4a="$data/atcx_10min.m4a"
mp3="$data/atcx_10min.mp3"
if [ ! -f "$m4a" ]; then
    ffmpeg -nostdin -v error -i "$src" -c:a aac -b:a 160k -y "$m4a.tmp.m4a" && mv "$m4a.tmp.m4a" "$m4a"
fi
if [ ! -f "$mp3" ]; then
    lame --quiet -V 2 "$src" "$mp3.tmp.mp3" && mv "$mp3.tmp.mp3" "$mp3"
fi
frames=$(soxi -s "$src")

now() { date +%s.%N; }
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
field() { printf '%s\n' "$1" | awk -F': ' -v k="\"$2\"" '$1 ~ k {gsub(/,/, "", $2); print $2; exit}'; }
once=(--benchmark_min_time=0.000001 --benchmark_repetitions=1 --benchmark_format=json)

echo "$(nproc) cores, $runs runs each; source $frames frames"
for file in "$m4a" "$mp3"; do
    cat "$file" >/dev/null  # warm the page cache for both
    ours=() peer=() inner=()
    for _ in $(seq "$runs"); do
        t0=$(now)
        out=$("$tool" --file="$file" --benchmark_filter=BM_ReadToFloat "${once[@]}")
        t1=$(now)
        ffmpeg -nostdin -v error -i "$file" -f f32le -y /dev/null
        t2=$(now)
        ours+=("$(awk "BEGIN {print $t1 - $t0}")")
        peer+=("$(awk "BEGIN {print $t2 - $t1}")")
        inner+=("$(awk "BEGIN {print $(field "$out" real_time) / 1000}")")
        got=$(printf '%.0f' "$(field "$out" frames)")
        [ "$got" = "$frames" ] || { echo "$file: read $got frames of $frames" >&2; exit 1; }
    done
    seek=$("$tool" --file="$file" --benchmark_filter='BM_SeekAndRead/0' "${once[@]}")
    early=$("$tool" --file="$file" --benchmark_filter='BM_SeekAndRead/1' "${once[@]}")
    late=$("$tool" --file="$file" --benchmark_filter='BM_SeekAndRead/2' "${once[@]}")
    mo=$(median "${ours[@]}"); mp=$(median "${peer[@]}"); mi=$(median "${inner[@]}")
    echo "== $(basename "$file")"
    printf '%-30s %10.3f s\n' "ours (process)" "$mo" "ours (benchmark, in process)" "$mi" \
        "ffmpeg (process)" "$mp"
    awk "BEGIN {printf \"ratio ours/ffmpeg: %.3f (processes), %.3f (benchmark time)\\n\", $mo / $mp, $mi / $mp}"
    printf 'open (index built): %.1f ms; 1000 random seek-and-read-4096: %.1f us per seek\n' \
        "$(field "$seek" open_ms)" "$(field "$seek" us_per_seek)"
    printf '  targets in the first tenth: %.1f us, in the last tenth: %.1f us per seek\n' \
        "$(field "$early" us_per_seek)" "$(field "$late" us_per_seek)"
done
