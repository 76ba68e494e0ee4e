#!/usr/bin/env bash
# The benchmark suite: our decoder, demuxer and encoder beside the peer tools, side by side in
# one run, printed as one table (Markdown) on standard output.
#   scripts/bench.sh [--quick] [--runs N] [--peer-reads N] [--only GROUPS]
#     --quick          small inputs (20 s and 60 s), one run: a smoke test of the suite
#     --runs N         runs of each side per figure (default 5); the two alternate
#     --peer-reads N   accurate-seek ffmpeg processes per random-access run (default 100)
#     --only GROUPS    comma-separated: startup, decode, open, read, seek, demux, encode, memory,
#                      many, mov, mxf (its inputs, 5 GB, are made only for it)
# Sets up the packages, builds in build-bench (Release), makes the inputs once into
# build-bench/inputs (minutes the first time, several GB) and keeps the table in
# build-bench/results.md. Progress goes to standard error.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

quick=0
RUNS=5
PEER_READS=100
only=startup,decode,open,read,seek,demux,encode,memory,many,mov,mxf
while [ $# -gt 0 ]; do
    case "$1" in
        --quick) quick=1 ;;
        --runs) RUNS=$2; RUNS_GIVEN=1; shift ;;
        --peer-reads) PEER_READS=$2; shift ;;
        --only) only=$2; shift ;;
        -h | --help) sed -n '2,13p' "$0"; exit 0 ;;
        *) echo "unknown option: $1" >&2; exit 2 ;;
    esac
    shift
done

build="$root/build-bench"
if [ "$quick" = 1 ]; then
    SHORT=20 LONG=60 SHORT_LABEL="20 s" LONG_LABEL="60 s" HOUR=60 HOUR_LABEL="60 s"
    VIDEO_KBPS_SHORT=2000 VIDEO_KBPS_LONG=500
    MIN_CONTAINER_BYTES=0 MIN_LONG_TS_BYTES=0
    MANY_COUNT=30 MANY_SECONDS=20
    IN="$build/inputs-quick"
    [ "${RUNS_GIVEN:-}" ] || RUNS=1
    PEER_READS=5
else
    # 10 minutes and 3 hours; containers of 300 MB and more, the long one 2 GB and more.
    SHORT=600 LONG=10800 SHORT_LABEL="10 min" LONG_LABEL="3 h" HOUR=3600 HOUR_LABEL="1 h"
    VIDEO_KBPS_SHORT=4500 VIDEO_KBPS_LONG=1250
    MIN_CONTAINER_BYTES=300000000 MIN_LONG_TS_BYTES=2000000000
    MANY_COUNT=120 MANY_SECONDS=120
    IN="$build/inputs"
fi
WORK="$build/bench-work"
RESULTS="$WORK/rows.tsv"
SUITE="$root/bench/suite"
export LC_ALL=C

scripts/setup.sh
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDD_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target divarado decoder_random_read decoder_many_files mcdemux_demux bench_measure -j "$(nproc)" >&2
DIVARADO="$build/tools/divarado/divarado"
RANDOM_READ="$build/bench/decoder/decoder_random_read"
MANY_FILES="$build/bench/many_files/decoder_many_files"
DEMUX="$build/bench/mcdemux/mcdemux_demux"
MEASURE="$build/bench/suite/bench_measure"

# shellcheck source=../bench/suite/lib.sh
source "$SUITE/lib.sh"
# shellcheck source=../bench/suite/inputs.sh
source "$SUITE/inputs.sh"
# shellcheck source=../bench/suite/rows.sh
source "$SUITE/rows.sh"

mkdir -p "$WORK"
: >"$RESULTS"
make_inputs
wants() { [[ ",$only," == *",$1,"* ]]; }
echo "bench: $(nproc) cores, $RUNS runs of each side per figure" >&2

if wants startup; then
    startup_row "--help" "$(words "$DIVARADO" --help)" "$(words sox --help)"
    startup_row "info of a WAV" "$(words "$DIVARADO" info "$IN/s16_short.wav")" \
        "$(words soxi "$IN/s16_short.wav")"
    startup_row "decode of a 1 s WAV" \
        "$(words "$DIVARADO" decode --raw -o /dev/null "$IN/s16_tiny.wav")" \
        "$(words sox "$IN/s16_tiny.wav" -t f32 /dev/null)"
fi
if wants decode; then
    cd44=$((SHORT * 44100)) cd48=$((SHORT * 48000))
    decode_rows "WAV 16-bit, $SHORT_LABEL" "$IN/s16_short.wav" s16_short "$IN/s16_short.wav" \
        "$cd44" sox:0.6
    decode_rows "WAV 24-bit, $SHORT_LABEL" "$IN/s24_short.wav" s24_short "$IN/s24_short.wav" \
        "$cd44" sox:0.6
    decode_rows "AIFF 16-bit, $SHORT_LABEL" "$IN/aiff_short.aiff" aiff_short \
        "$IN/aiff_short.aiff" "$cd44" sox:0.6
    decode_rows "FLAC, $SHORT_LABEL" "$IN/flac_short.flac" flac_short "$IN/flac_short.flac" \
        "$cd44" flac ffmpeg-threads-1
    decode_rows "MP3 VBR, $SHORT_LABEL" "$IN/mp3_short.mp3" mp3_short "$IN/mp3_short.mp3" \
        "$cd44" mpg123
    decode_rows "AAC in M4A, $SHORT_LABEL" "$IN/m4a_short.m4a" m4a_short "$IN/m4a_short.m4a" "$cd44"
    # Made by our own encoder: no Debian tool encodes HE-AAC.
    decode_rows "HE-AAC 48k ADTS, $SHORT_LABEL" "$IN/heaac_short.aac" heaac_short \
        "$IN/heaac_short.aac" "$cd44"
    decode_rows "AC-3 in TS, $SHORT_LABEL" "$IN/ts_short.ts" ts_short "$IN/ts_short.ts" "$cd48"
    decode_rows "MP2 in PS, $SHORT_LABEL" "$IN/ps_short.mpg" ps_short "$IN/ps_short.mpg" "$cd48"
    decode_rows "AAC in AVI, $SHORT_LABEL" "$IN/avi_short.avi" avi_short "$IN/avi_short.avi" "$cd48"
    decode_rows "Opus in WebM, $SHORT_LABEL" "$IN/webm_short.webm" webm_short \
        "$IN/webm_short.webm" "$cd48"
    decode_rows "Vorbis in Ogg, $SHORT_LABEL" "$IN/ogg_short.ogg" ogg_short "$IN/ogg_short.ogg" \
        "$cd44"
    clips=("$IN"/avchd/BDMV/STREAM/*.MTS)
    warm "${clips[@]}"
    decode_rows "spanned AVCHD, ${#clips[@]} clips" "${clips[0]}" avchd \
        "concat:$(IFS='|'; echo "${clips[*]}")" "$cd48"
fi
if wants open; then
    # Lengths from the headers (STREAMINFO, the Xing/LAME count) or by arithmetic (constant
    # bit rate); the others are scanned whole, for exact lengths.
    open_pair "FLAC" flac_short.flac flac_long.flac 0.5
    open_pair "MP3 CBR 128k" mp3cbr_short.mp3 mp3cbr_long.mp3 0.5
    open_pair "MP3 VBR with Xing frame" mp3_short.mp3 mp3_long.mp3 0.5
    open_pair "MP3 VBR without it" mp3_short_notable.mp3 mp3_long_notable.mp3 0.5
    open_pair "ADTS AAC 128k" adts_short.aac adts_long.aac 0.5
    open_pair "AC-3 48 kHz" ac3_short.ac3 ac3_long.ac3 0.5
    open_pair "AC-3 44.1 kHz" ac3_44_short.ac3 ac3_44_long.ac3 0.5
    open_pair "E-AC-3" eac3_short.eac3 eac3_long.eac3 0.5
    open_row "TS, $(calc %.1f "$(stat -c %s "$IN/ts_long.ts") / 1e9") GB" "$IN/ts_long.ts" ts_long
    # Matroska through its Cues, Ogg by bisection over its pages; a live recording's Matroska
    # by its clusters.
    open_pair "Opus in WebM" webm_short.webm webm_long.webm 0.5
    open_pair "AAC in Matroska" mka_aac_short.mka mka_aac_long.mka 0.5
    open_pair "PCM in Matroska" mka_pcm_short.mka mka_pcm_long.mka 0.5
    open_pair "Vorbis in Ogg" ogg_short.ogg ogg_long.ogg 0.5
    open_pair "AAC in live Matroska" mka_live_short.mka mka_live_long.mka 1.0
fi
if wants read; then
    read_at_rows "FLAC" "$IN/flac_short.flac" "$IN/flac_long.flac"
    read_at_rows "MP3 VBR" "$IN/mp3_short.mp3" "$IN/mp3_long.mp3"
    read_at_rows "AAC in M4A" "$IN/m4a_short.m4a" "$IN/m4a_long.m4a"
fi
if wants seek; then
    for kind in "WAV 16-bit:s16:wav" "FLAC:flac:flac" "MP3 VBR:mp3:mp3" "AAC in M4A:m4a:m4a" \
        "Opus in WebM:webm:webm" "Vorbis in Ogg:ogg:ogg" "AAC in Matroska:mka_aac:mka"; do
        IFS=: read -r label key ext <<<"$kind"
        short="${key}_short.$ext" long="${key}_long.$ext"
        seek_row "$label, $SHORT_LABEL" "$IN/$short" "${key}_short"
        seek_row "$label, $LONG_LABEL" "$IN/$long" "${key}_long"
        seek_growth_row "$label"
    done
fi
if wants demux; then
    demux_row "AC-3 of a TS with video, $(calc %.0f "$(stat -c %s "$IN/ts_short.ts") / 1e6") MB" \
        "$IN/ts_short.ts"
fi
if wants encode; then
    encode_row "stereo 44.1 kHz, $SHORT_LABEL" "$IN/s16_short.wav"
    heaac_encode_row "stereo 44.1 kHz, $SHORT_LABEL" "$IN/s16_short.wav" "$SHORT"
fi
if wants memory; then
    for kind in "decode WAV 16-bit:s16:wav" "decode FLAC:flac:flac" "decode MP3 VBR:mp3:mp3" \
        "decode AAC in M4A:m4a:m4a" "decode AC-3 in TS:ts:ts"; do
        IFS=: read -r label key ext <<<"$kind"
        s="$IN/${key}_short.$ext" l="$IN/${key}_long.$ext"
        memory_row "$label" "$(words "$DIVARADO" decode --raw -o /dev/null "$s")" \
            "$(ffmpeg_decode "$s")" "$(words "$DIVARADO" decode --raw -o /dev/null "$l")" \
            "$(ffmpeg_decode "$l")" "$l"
    done
    s="$IN/ts_short.ts" l="$IN/ts_long.ts"
    memory_row "demux AC-3 of a TS" "$(words "$DEMUX" "$s")" \
        "$(words ffmpeg -nostdin -v error -i "$s" -map 0:a:0 -c copy -f ac3 -y /dev/null)" \
        "$(words "$DEMUX" "$l")" \
        "$(words ffmpeg -nostdin -v error -i "$l" -map 0:a:0 -c copy -f ac3 -y /dev/null)" "$l"
fi
if wants mov; then
    # QuickTime movies of 24-bit PCM, read by their chunks: opening an hour is the work of
    # opening ten minutes, as is a read anywhere in it.
    for kind in "MOV 24-bit stereo:mov24" "MOV 24-bit 8 channels:mov8"; do
        IFS=: read -r label key <<<"$kind"
        LONG_LABEL=$HOUR_LABEL open_pair "$label" "${key}_short.mov" "${key}_hour.mov" 0.5
    done
    decode_rows "MOV 24-bit stereo, $SHORT_LABEL" "$IN/mov24_short.mov" mov24_short \
        "$IN/mov24_short.mov" "$((SHORT * 48000))"
    same_pcm_row "MOV 24-bit stereo, $SHORT_LABEL" "$IN/mov24_short.mov" "$IN/wav24_48_short.wav" \
        "ours, WAV"
    seek_row "MOV 24-bit stereo, $SHORT_LABEL" "$IN/mov24_short.mov" mov24_short
    seek_row "MOV 24-bit stereo, $HOUR_LABEL" "$IN/mov24_hour.mov" mov24_hour
    LONG_LABEL=$HOUR_LABEL seek_growth_row "MOV 24-bit stereo"
    s="$IN/mov8_short.mov" l="$IN/mov8_hour.mov"
    LONG_LABEL=$HOUR_LABEL memory_row "open MOV 24-bit 8 channels" \
        "$(words "$DIVARADO" info "$s")" "$(words ffprobe "$s")" \
        "$(words "$DIVARADO" info "$l")" "$(words ffprobe "$l")" "$l"
fi
if wants many; then
    many_files_rows "AAC in M4A, $MANY_COUNT x $MANY_SECONDS s" "$IN/many-aac.list"
    many_files_rows "WAV 16-bit, $MANY_COUNT x $MANY_SECONDS s" "$IN/many-wav.list" floor
fi
if wants mxf; then
    make_mxf_inputs
    label="MXF OP1a, 8 mono 24-bit tracks"
    decode_rows "$label, $SHORT_LABEL" "$IN/mxf_short.mxf" mxf_short "$IN/mxf_short.mxf" \
        $((SHORT * 48000))
    LONG_LABEL=$HOUR_LABEL open_pair "$label" mxf_short.mxf mxf_long.mxf 0.5
    seek_row "$label, $SHORT_LABEL" "$IN/mxf_short.mxf" mxf_short
    seek_row "$label, $HOUR_LABEL" "$IN/mxf_long.mxf" mxf_long
    LONG_LABEL=$HOUR_LABEL seek_growth_row "$label"
    s="$IN/mxf_short.mxf" l="$IN/mxf_long.mxf"
    LONG_LABEL=$HOUR_LABEL memory_row "open $label" "$(words "$DIVARADO" info "$s")" \
        "$(words ffprobe "$s")" "$(words "$DIVARADO" info "$l")" "$(words ffprobe "$l")" "$l"
    LONG_LABEL=$HOUR_LABEL memory_row "decode $label" \
        "$(words "$DIVARADO" decode --raw -o /dev/null "$s")" "$(ffmpeg_decode "$s")" \
        "$(words "$DIVARADO" decode --raw -o /dev/null "$l")" "$(ffmpeg_decode "$l")" "$l"
fi

{
    echo "$(nproc) cores; $RUNS runs of each side per figure, alternating; times are CPU time (user and system, every thread and child), medians; spreads the lowest and highest ratio of one run's pair."
    echo
    print_table
} | tee "$build/results.md"
