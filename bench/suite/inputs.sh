# The suite's inputs, made once by independent tools (sox, lame, flac, ffmpeg) into $IN and
# reused: SHORT and LONG seconds of audio (10 minutes and 3 hours; less with --quick), and
# containers with video of SHORT seconds (300 MB or more) and LONG seconds (2 GB or more).
# Sourced by scripts/bench.sh.

# make OUT COMMAND...: runs COMMAND with {out} replaced by a temporary name, then moves it to
# $IN/OUT; nothing when OUT is there already. A failed command leaves nothing behind.
make_input() {
    local out="$IN/$1" tmp="$IN/part-$1"  # the same extension, for tools that go by it
    shift
    [ -e "$out" ] && return 0
    local -a words=()
    local w
    for w in "$@"; do words+=("${w//\{out\}/$tmp}"); done
    if "${words[@]}" >"$tmp.log" 2>&1; then
        mv "$tmp" "$out" && rm -f "$tmp.log"
    else
        echo "bench: could not make $out:" >&2
        tail -n 5 "$tmp.log" >&2
        rm -rf "$tmp" "$tmp.log"
        return 1
    fi
}

# Runs the given functions at once, waiting for all; fails when any did.
in_parallel() {
    local -a pids=()
    local f failed=0
    for f in "$@"; do
        "$f" &
        pids+=($!)
    done
    for f in "${pids[@]}"; do wait "$f" || failed=1; done
    return $failed
}

# Pink noise over a sweep: the spectrum is full, so no codec gets an easy signal.
synth() {  # OUT SECONDS RATE BITS
    make_input "$1" sox -R -V1 -n -r "$3" -c 2 -b "$4" "{out}" synth "$2" pinknoise \
        sine 100-8000 vol 0.4
}

ffmpeg_input() {  # OUT FFMPEG-ARGS... (the output is {out}, with its format given)
    local out=$1
    shift
    make_input "$out" ffmpeg -nostdin -v error -y "$@"
}

# MPEG-2 video with a constant rate (stuffed), for containers of a known size.
video() {  # OUT SECONDS SIZE KBPS
    ffmpeg_input "$1" -f lavfi -i "testsrc=size=$3:rate=25" -t "$2" -c:v mpeg2video \
        -b:v "$4k" -minrate "$4k" -maxrate "$4k" -bufsize 1M -f matroska "{out}"
}

stage1_src16_short() { synth s16_short.wav "$SHORT" 44100 16; }
stage1_src16_long() { synth s16_long.wav "$LONG" 44100 16; }
stage1_s24_short() { synth s24_short.wav "$SHORT" 44100 24; }
stage1_tiny() { synth s16_tiny.wav 1 44100 16; }
stage1_s48_short() { synth s48_short.wav "$SHORT" 48000 16; }
stage1_video_short() { video video_short.mkv "$SHORT" 720x576 "$VIDEO_KBPS_SHORT"; }
stage1_video_long() { video video_long.mkv "$LONG" 176x144 "$VIDEO_KBPS_LONG"; }

stage2_aiff_short() { make_input aiff_short.aiff sox "$IN/s16_short.wav" "{out}"; }
stage2_flac_short() { make_input flac_short.flac flac -s -f -o "{out}" "$IN/s16_short.wav"; }
stage2_flac_long() { make_input flac_long.flac flac -s -f -o "{out}" "$IN/s16_long.wav"; }
stage2_mp3_short() { make_input mp3_short.mp3 lame --quiet -V 2 "$IN/s16_short.wav" "{out}"; }
stage2_mp3_long() { make_input mp3_long.mp3 lame --quiet -V 2 "$IN/s16_long.wav" "{out}"; }
# -t: no Xing/LAME frame, so nothing tells the length but the frames themselves.
stage2_mp3_long_notable() {
    make_input mp3_long_notable.mp3 lame --quiet -t -V 2 "$IN/s16_long.wav" "{out}"
}
stage2_mp3cbr_short() { make_input mp3cbr_short.mp3 lame --quiet -b 128 "$IN/s16_short.wav" "{out}"; }
stage2_mp3_short_notable() {
    make_input mp3_short_notable.mp3 lame --quiet -t -V 2 "$IN/s16_short.wav" "{out}"
}
stage2_mp3cbr_long() { make_input mp3cbr_long.mp3 lame --quiet -b 128 "$IN/s16_long.wav" "{out}"; }
stage2_m4a_short() {
    ffmpeg_input m4a_short.m4a -i "$IN/s16_short.wav" -c:a aac -b:a 128k -f mp4 "{out}"
}
stage2_m4a_long() {
    ffmpeg_input m4a_long.m4a -i "$IN/s16_long.wav" -c:a aac -b:a 128k -f mp4 "{out}"
}
# Elementary AAC (ADTS), AC-3 at 48 and 44.1 kHz, and E-AC-3, as ffmpeg encodes them.
es_input() {  # OUT SOURCE FFMPEG-AUDIO-ARGS...
    local out=$1 src=$2
    shift 2
    ffmpeg_input "$out" -i "$IN/$src" "$@" "{out}"
}
stage2_adts_short() { es_input adts_short.aac s16_short.wav -c:a aac -b:a 128k -f adts; }
stage2_adts_long() { es_input adts_long.aac s16_long.wav -c:a aac -b:a 128k -f adts; }
stage2_ac3_short() { es_input ac3_short.ac3 s16_short.wav -ar 48000 -c:a ac3 -b:a 192k -f ac3; }
stage2_ac3_long() { es_input ac3_long.ac3 s16_long.wav -ar 48000 -c:a ac3 -b:a 192k -f ac3; }
stage2_ac3_44_short() { es_input ac3_44_short.ac3 s16_short.wav -c:a ac3 -b:a 192k -f ac3; }
stage2_ac3_44_long() { es_input ac3_44_long.ac3 s16_long.wav -c:a ac3 -b:a 192k -f ac3; }
stage2_eac3_short() { es_input eac3_short.eac3 s16_short.wav -ar 48000 -c:a eac3 -b:a 192k -f eac3; }
stage2_eac3_long() { es_input eac3_long.eac3 s16_long.wav -ar 48000 -c:a eac3 -b:a 192k -f eac3; }
# HE-AAC: no Debian tool encodes it, so our own encoder makes it (ffmpeg decodes it beside us).
stage2_heaac_short() {
    make_input heaac_short.aac "$DIVARADO" -q encode "$IN/s16_short.wav" -o "{out}" --format AAC1 \
        --bitrate 48
}
# Matroska, WebM and Ogg: Opus in WebM, AAC and PCM in Matroska with Cues, Vorbis in Ogg, and
# a live recording's Matroska (no Cues, no Segment size).
stage2_webm_short() { es_input webm_short.webm s16_short.wav -c:a libopus -b:a 96k -f webm; }
stage2_webm_long() { es_input webm_long.webm s16_long.wav -c:a libopus -b:a 96k -f webm; }
stage2_mka_aac_short() { es_input mka_aac_short.mka s16_short.wav -c:a aac -b:a 128k -f matroska; }
stage2_mka_aac_long() { es_input mka_aac_long.mka s16_long.wav -c:a aac -b:a 128k -f matroska; }
stage2_mka_pcm_short() { es_input mka_pcm_short.mka s16_short.wav -c:a pcm_s16le -f matroska; }
stage2_mka_pcm_long() { es_input mka_pcm_long.mka s16_long.wav -c:a pcm_s16le -f matroska; }
stage2_ogg_short() { es_input ogg_short.ogg s16_short.wav -c:a libvorbis -q:a 4 -f ogg; }
stage2_ogg_long() { es_input ogg_long.ogg s16_long.wav -c:a libvorbis -q:a 4 -f ogg; }
stage2_mka_live_short() {
    es_input mka_live_short.mka s16_short.wav -c:a aac -b:a 128k -live 1 -f matroska
}
stage2_mka_live_long() {
    es_input mka_live_long.mka s16_long.wav -c:a aac -b:a 128k -live 1 -f matroska
}
# QuickTime movies of 24-bit PCM, as cameras and recorders write them, of SHORT seconds and of
# HOUR (an hour; LONG with --quick): stereo, and 8 channels, from the 48 kHz source looped.
# Beside them, the same PCM in a WAV.
mov_input() {  # OUT SECONDS CHANNELS
    local -a pan=()
    [ "$3" = 8 ] && pan=(-af "pan=7.1|c0=c0|c1=c1|c2=c0|c3=c1|c4=c0|c5=c1|c6=c0|c7=c1")
    ffmpeg_input "$1" -stream_loop -1 -i "$IN/s48_short.wav" -t "$2" "${pan[@]}" \
        -c:a pcm_s24le -f mov "{out}"
}
stage2_mov24_short() { mov_input mov24_short.mov "$SHORT" 2; }
stage2_mov24_hour() { mov_input mov24_hour.mov "$HOUR" 2; }
stage2_mov8_short() { mov_input mov8_short.mov "$SHORT" 8; }
stage2_mov8_hour() { mov_input mov8_hour.mov "$HOUR" 8; }
stage2_wav24_48_short() {
    ffmpeg_input wav24_48_short.wav -i "$IN/s48_short.wav" -c:a pcm_s24le -f wav "{out}"
}
# The containers copy one video stream and add the audio their kind usually carries.
muxed() {  # OUT VIDEO AUDIO-SOURCE FFMPEG-AUDIO-AND-FORMAT-ARGS...
    local out=$1 video=$2 audio=$3
    shift 3
    ffmpeg_input "$out" -i "$IN/$video" -i "$IN/$audio" -map 0:v -map 1:a -c:v copy "$@" \
        -shortest "{out}"
}
stage2_ts_short() { muxed ts_short.ts video_short.mkv s48_short.wav -c:a ac3 -b:a 192k -f mpegts; }
stage2_ps_short() { muxed ps_short.mpg video_short.mkv s48_short.wav -c:a mp2 -b:a 224k -f vob; }
stage2_avi_short() { muxed avi_short.avi video_short.mkv s48_short.wav -c:a aac -b:a 128k -f avi; }
stage2_ts_long() {
    muxed ts_long.ts video_long.mkv s16_long.wav -ar 48000 -c:a ac3 -b:a 192k -f mpegts
}
# A camera's recording cut into clips, with the clip information files and the playlist that
# ties them together as seamless play items.
stage2_avchd() {
    local root="$IN/avchd"
    [ -e "$root" ] && return 0
    local tmp="$IN/part-avchd"
    rm -rf "$tmp"
    mkdir -p "$tmp/BDMV/STREAM" "$tmp/BDMV/CLIPINF" "$tmp/BDMV/PLAYLIST"
    local cut=$((SHORT / 3 + 1))
    if ! ffmpeg -nostdin -v error -y -i "$IN/video_short.mkv" -i "$IN/s48_short.wav" \
        -map 0:v -map 1:a -c:v copy -c:a ac3 -b:a 192k -shortest -f segment \
        -segment_format mpegts -segment_format_options mpegts_m2ts_mode=1 \
        -segment_time "$cut" -segment_start_number 1 "$tmp/BDMV/STREAM/%05d.MTS"; then
        rm -rf "$tmp"
        return 1
    fi
    local clips=() f
    for f in "$tmp"/BDMV/STREAM/*.MTS; do
        clips+=("$(basename "$f" .MTS)")
        head -c 64 /dev/zero >"$tmp/BDMV/CLIPINF/$(basename "$f" .MTS).CPI"
    done
    python3 "$SUITE/playlist.py" "$tmp/BDMV/PLAYLIST/00001.MPL" "${clips[@]}" && mv "$tmp" "$root"
}

# The many-files sets: MANY_COUNT files of MANY_SECONDS each, 48 kHz stereo, as AAC in M4A
# and as 16-bit WAV, cut at different offsets of one source (so no two files are alike), in
# $IN/many-aac and $IN/many-wav with a list of their paths beside each.
many_set() {  # KIND (aac or wav) FFMPEG-CODEC-ARGS...
    local kind=$1 dir="$IN/many-$1" tmp="$IN/part-many-$1"
    shift
    [ -e "$dir" ] && return 0
    rm -rf "$tmp"
    mkdir -p "$tmp"
    local ext=m4a
    [ "$kind" = wav ] && ext=wav
    if ! seq 0 $((MANY_COUNT - 1)) | xargs -P "$(nproc)" -I{} ffmpeg -nostdin -v error -y \
        -ss {} -t "$MANY_SECONDS" -i "$IN/many_src.wav" "$@" "$tmp/{}.$ext"; then
        rm -rf "$tmp"
        return 1
    fi
    mv "$tmp" "$dir" && ls "$dir"/*."$ext" >"$IN/many-$kind.list"
}
stage1_many_src() { synth many_src.wav $((MANY_SECONDS + MANY_COUNT)) 48000 16; }
stage2_many_aac() { many_set aac -c:a aac -b:a 128k -f mp4; }
stage2_many_wav() { many_set wav -c:a pcm_s16le; }

# OP1a as cameras write it: a picture and 8 mono 24-bit tracks of pink noise, SHORT and HOUR
# long, each body partition with the index table segment of the one before. Made only for the
# mxf group.
mxf_input() {  # OUT SECONDS
    local split="[1:a]asplit=8" maps=() i
    for i in 1 2 3 4 5 6 7 8; do split+="[a$i]"; maps+=(-map "[a$i]"); done
    ffmpeg_input "$1" -f lavfi -i "testsrc=size=176x144:rate=25:d=$2" -f lavfi \
        -i "anoisesrc=c=pink:r=48000:a=0.3:d=$2" -filter_complex "$split" -map 0:v "${maps[@]}" \
        -c:v mpeg2video -b:v 1000k -c:a pcm_s24le -f mxf "{out}"
}
stage_mxf_short() { mxf_input mxf_short.mxf "$SHORT"; }
stage_mxf_long() { mxf_input mxf_long.mxf "$HOUR"; }
make_mxf_inputs() { in_parallel stage_mxf_short stage_mxf_long; }

make_inputs() {
    mkdir -p "$IN"
    echo "bench: making inputs in $IN (once; minutes the first time) ..." >&2
    in_parallel stage1_tiny stage1_src16_short stage1_src16_long stage1_s24_short stage1_s48_short \
        stage1_video_short stage1_video_long stage1_many_src || return 1
    in_parallel stage2_aiff_short stage2_flac_short stage2_flac_long stage2_mp3_short stage2_mp3_long \
        stage2_mp3_long_notable stage2_mp3cbr_long stage2_mp3cbr_short stage2_mp3_short_notable \
        stage2_m4a_short stage2_m4a_long stage2_adts_short stage2_adts_long stage2_ac3_short \
        stage2_ac3_long stage2_ac3_44_short stage2_ac3_44_long stage2_eac3_short stage2_eac3_long \
        stage2_heaac_short stage2_webm_short stage2_webm_long stage2_mka_aac_short \
        stage2_mka_aac_long stage2_mka_pcm_short stage2_mka_pcm_long stage2_ogg_short \
        stage2_ogg_long stage2_mka_live_short stage2_mka_live_long stage2_mov24_short \
        stage2_mov24_hour stage2_mov8_short stage2_mov8_hour stage2_wav24_48_short \
        stage2_ts_short stage2_ps_short stage2_avi_short stage2_ts_long stage2_avchd || return 1
    in_parallel stage2_many_aac stage2_many_wav || return 1
    check_sizes
}

# The containers must be as large as the rows promise.
check_sizes() {
    local f min
    for f in ts_short.ts ps_short.mpg avi_short.avi; do
        min=$MIN_CONTAINER_BYTES
        [ "$(stat -c %s "$IN/$f")" -ge "$min" ] ||
            { echo "bench: $f is smaller than $min bytes" >&2; return 1; }
    done
    [ "$(cat "$IN"/avchd/BDMV/STREAM/*.MTS | wc -c)" -ge "$MIN_CONTAINER_BYTES" ] ||
        { echo "bench: the AVCHD clips are smaller than $MIN_CONTAINER_BYTES bytes" >&2; return 1; }
    [ "$(stat -c %s "$IN/ts_long.ts")" -ge "$MIN_LONG_TS_BYTES" ] ||
        { echo "bench: ts_long.ts is smaller than $MIN_LONG_TS_BYTES bytes" >&2; return 1; }
}

# Frames of FILE's first audio stream as ffmpeg decodes it, kept beside the inputs.
true_frames() {  # FILE (or an ffmpeg input such as concat:...) KEY
    local cache="$IN/$2.frames"
    if [ ! -s "$cache" ]; then
        local channels bytes
        channels=$(ffprobe -v error -select_streams a:0 -show_entries stream=channels \
            -of default=nw=1:nk=1 "$1" | sed -n 1p)
        bytes=$(ffmpeg -nostdin -v error -i "$1" -map 0:a:0 -f f32le - | wc -c)
        echo $((bytes / 4 / channels)) >"$cache"
    fi
    cat "$cache"
}
