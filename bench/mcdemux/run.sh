#!/usr/bin/env bash
# Demultiplexing the audio of a transport stream with video (at least 300 MB), side by side
# with ffmpeg's stream copy of the same track:
#   ours: mcdemux_demux FILE           peer: ffmpeg -i FILE -map 0:a:0 -c copy -f ac3 -y /dev/null
# Usage: bench/mcdemux/run.sh [BUILD_DIR] [RUNS]. The input is made once by ffmpeg in
# BUILD_DIR/bench-data (MPEG-2 video at 25 Mbit/s + AC-3, 100 s). Prints medians, spreads,
# their ratio and the peak resident memory of each.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
runs=${2:-5}
tool="$build/bench/mcdemux/mcdemux_demux"
[ -x "$tool" ] || cmake --build "$build" --target mcdemux_demux
data="$build/bench-data"
file="$data/mcdemux_bench.ts"
mkdir -p "$data"
if [ ! -f "$file" ]; then
    echo "making $file ..."
    ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=720x576:rate=25 \
        -f lavfi -i sine=frequency=440:sample_rate=48000 -t 100 \
        -c:v mpeg2video -b:v 25M -minrate 25M -maxrate 25M -bufsize 8M \
        -c:a ac3 -b:a 192k -f mpegts "$file.tmp" && mv "$file.tmp" "$file"
fi
size=$(stat -c %s "$file")
[ "$size" -ge 300000000 ] || { echo "input is only $size bytes" >&2; exit 1; }

# Same bytes first.
"$tool" "$file" -o "$data/ours.ac3" >/dev/null
ffmpeg -nostdin -v error -y -i "$file" -map 0:a:0 -c copy -f ac3 "$data/peer.ac3"
cmp -s "$data/ours.ac3" "$data/peer.ac3" || { echo "the outputs differ" >&2; exit 1; }
rm -f "$data/ours.ac3" "$data/peer.ac3"

now() { date +%s.%N; }
ours=() peer=()
cat "$file" >/dev/null  # warm the page cache for both
for _ in $(seq "$runs"); do
    t0=$(now); "$tool" "$file" >/dev/null; t1=$(now)
    ffmpeg -nostdin -v error -i "$file" -map 0:a:0 -c copy -f ac3 -y /dev/null; t2=$(now)
    ours+=("$(awk "BEGIN {print $t1 - $t0}")")
    peer+=("$(awk "BEGIN {print $t2 - $t1}")")
done
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
spread() { printf '%s\n' "$@" | sort -g | awk 'NR==1{lo=$1} {hi=$1} END {printf "%.3f-%.3f", lo, hi}'; }
peak() { /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident/ {print $2}'; }
mo=$(median "${ours[@]}"); mp=$(median "${peer[@]}")
ko=$(peak "$tool" "$file")
kp=$(peak ffmpeg -nostdin -v error -i "$file" -map 0:a:0 -c copy -f ac3 -y /dev/null)
echo "input: $file, $size bytes, $(nproc) cores, $runs runs each"
printf '%-8s %10s %16s %12s\n' "" "median s" "spread s" "peak KiB"
printf '%-8s %10.3f %16s %12s\n' ours "$mo" "$(spread "${ours[@]}")" "$ko"
printf '%-8s %10.3f %16s %12s\n' ffmpeg "$mp" "$(spread "${peer[@]}")" "$kp"
awk "BEGIN {printf \"ratio ours/ffmpeg: %.2f\\n\", $mo / $mp}"
