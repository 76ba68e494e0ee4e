# The rows of the table. Sourced by scripts/bench.sh after lib.sh and inputs.sh; uses
# DIVARADO, RANDOM_READ, DEMUX (our programs), IN, WORK, RUNS, PEER_READS and the labels
# SHORT_LABEL and LONG_LABEL.

words() { printf '%q ' "$@"; }
warm() { cat "$@" >/dev/null; }  # both sides then read from the page cache
json_field() { sed -n "s/.*\"$2\": *\([-0-9.e+]*\).*/\1/p" <<<"$1" | sed -n 1p; }
info_frames() { json_field "$("$DIVARADO" info --json "$1")" duration_frames; }
ffmpeg_decode() { words ffmpeg -nostdin -v error -i "$1" -f f32le -y /dev/null; }

# How our length compares with the frames ffmpeg decodes (and the source's, when known).
length_note() {  # OURS FFMPEG [SOURCE]
    local text
    if [ "$1" = "$2" ]; then
        text="length $1 frames = ffmpeg's decode"
    else
        text="length $1 frames, ffmpeg decodes $2 ($(($1 - $2)))"
    fi
    if [ -n "${3:-}" ]; then
        if [ "$1" = "$3" ]; then text+=" = the source's"; else text+="; the source had $3"; fi
    fi
    echo "$text"
}

# FFIN is what ffmpeg reads (concat:... for clips); SOURCE the frames the audio was made of.
decode_rows() {  # LABEL FILE KEY FFIN SOURCE [PEER[:GOAL]...: sox flac mpg123 ffmpeg-threads-1]
    local label=$1 file=$2 key=$3 ffin=$4 source=$5
    shift 5
    local ours note
    warm "$file"
    note=$(length_note "$(info_frames "$file")" "$(true_frames "$ffin" "$key")" "$source")
    ours=$(words "$DIVARADO" decode --raw -o /dev/null "$file")
    compare "$ours" "$(ffmpeg_decode "$ffin")" || return 1
    row "decode to float" "$label" "$OURS_S s" ffmpeg "$PEER_S s" "$RATIO" \
        "$RATIO_LO-$RATIO_HI" "<= 1.0" "$(at_most "$RATIO" 1.0)" "$OURS_MIB" "$PEER_MIB" "$note"
    local entry peer goal
    for entry in "$@"; do
        peer=${entry%%:*} goal=1.0
        [[ $entry == *:* ]] && goal=${entry#*:}
        case $peer in
            sox) compare "$ours" "$(words sox "$file" -t f32 /dev/null)" || return 1 ;;
            # ffmpeg decodes FLAC on frame threads, one a core; this is it on one thread.
            ffmpeg-threads-1)
                compare "$ours" \
                    "$(words ffmpeg -nostdin -v error -threads 1 -i "$file" -f f32le -y /dev/null)" ||
                    return 1
                ;;
            flac) compare "$ours" "$(words flac -s -d -c "$file")" || return 1 ;;
            mpg123) compare "$ours" "$(words mpg123 -q -e f32 -s "$file")" || return 1 ;;
        esac
        row "decode to float" "$label" "$OURS_S s" "$peer" "$PEER_S s" "$RATIO" \
            "$RATIO_LO-$RATIO_HI" "<= $goal" "$(at_most "$RATIO" "$goal")" "$OURS_MIB" "$PEER_MIB" ""
    done
}

# A whole process that does almost nothing: the loader's and the libraries' start-up cost.
startup_row() {  # LABEL OURS PEER
    compare "$2" "$3" || return 1
    local ms verdict
    ms=$(calc %.2f "$OURS_US * 1000")
    verdict=$(awk -v t="$OURS_US" -v m="$OURS_MIB" 'BEGIN { print (t < 0.005 && m < 6) ? "met" : "MISSED" }')
    row "start-up" "$1" "$ms ms" "${3%% *}" "$(calc %.2f "$PEER_US * 1000") ms" "$RATIO" \
        "$RATIO_LO-$RATIO_HI" "< 5 ms, < 6 MiB" "$verdict" "$OURS_MIB" "$PEER_MIB" ""
}

open_row() {  # LABEL FILE KEY [GOAL]
    local label=$1 file=$2 key=$3 goal=${4:-1.0}
    warm "$file"
    local ours truth rate probed verdict
    ours=$(info_frames "$file")
    truth=$(true_frames "$file" "$key")
    rate=$(ffprobe -v error -select_streams a:0 -show_entries stream=sample_rate \
        -of default=nw=1:nk=1 "$file" | sed -n 1p)
    probed=$(ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 "$file" | sed -n 1p)
    OURS_COMMAND=$(words "$DIVARADO" info "$file")
    compare "$OURS_COMMAND" "$(words ffprobe "$file")" || return 1
    verdict=$(at_most "$RATIO" "$goal")
    [ "$ours" = "$truth" ] || verdict=MISSED
    row "open and describe" "$label" "$(ms "$OURS_US")" ffprobe "$(ms "$PEER_US")" "$RATIO" \
        "$RATIO_LO-$RATIO_HI" "<= $goal, exact length" "$verdict" "$OURS_MIB" "$PEER_MIB" \
        "$(length_note "$ours" "$truth"); ffprobe says $probed s ($(calc %+.0f "$probed * $rate - $truth") frames)"
}
ms() { calc "%.1f ms" "$1 * 1000"; }

# The long file's time beside the short one's, for the same command of ours: the goal is that
# length costs at most 20 % more. The two alternate, as any pair does, so that the machine's
# drift between the rows of the two files does not count as growth; the peer's growth is
# those rows' figures.
growth_row() {  # FIGURE LABEL OURS-SHORT-COMMAND OURS-LONG-COMMAND PEER-SHORT PEER-LONG (seconds)
    compare "$4" "$3" || return 1
    row "$1, $LONG_LABEL / $SHORT_LABEL" "$2" "$(ms "$PEER_US")->$(ms "$OURS_US")" peer \
        "$(ms "$5")->$(ms "$6")" "$RATIO" "$RATIO_LO-$RATIO_HI; peer $(calc %.2f "$6 / $5")" \
        "<= 1.2" "$(at_most "$RATIO" 1.2)" "" "" "ratio: our time on the long file / the short one"
}

open_pair() {  # LABEL SHORT-NAME LONG-NAME GOAL (names in $IN)
    local s ps
    open_row "$1, $SHORT_LABEL" "$IN/$2" "${2%.*}" "$4" || return 1
    s=$OURS_COMMAND ps=$PEER_US
    open_row "$1, $LONG_LABEL" "$IN/$3" "${3%.*}" "$4" || return 1
    growth_row "open and describe" "$1" "$s" "$OURS_COMMAND" "$ps" "$PEER_US" || return 1
}

# One process that opens the file, reads 4,096 frames at POS and ends, beside ffmpeg's
# accurate seek doing the same, at the start, the middle and the end of the file.
read_at_row() {  # LABEL FILE POS-NAME
    local label=$1 file=$2 where=$3 frames rate pos
    frames=$(info_frames "$file")
    rate=$(ffprobe -v error -select_streams a:0 -show_entries stream=sample_rate \
        -of default=nw=1:nk=1 "$file" | sed -n 1p)
    case $where in
        start) pos=0 ;;
        middle) pos=$((frames / 2)) ;;
        end) pos=$((frames - 4096)) ;;
    esac
    OURS_COMMAND=$(words "$DIVARADO" decode --raw -o /dev/null --start "$pos" --frames 4096 "$file")
    compare "$OURS_COMMAND" \
        "$(words ffmpeg -nostdin -v error -ss "$(calc %.6f "$pos / $rate")" -i "$file" \
            -af asetnsamples=n=4096 -frames:a 1 -f f32le -y /dev/null)" || return 1
    row "one read of 4096 frames, whole process" "$label, at the $where" "$(ms "$OURS_US")" \
        "ffmpeg -ss" "$(ms "$PEER_US")" "$RATIO" "$RATIO_LO-$RATIO_HI" "<= 0.5" \
        "$(at_most "$RATIO" 0.5)" "$OURS_MIB" "$PEER_MIB" "frame $pos"
}

read_at_rows() {  # LABEL SHORT-FILE LONG-FILE
    local where s ps
    warm "$2" "$3"
    for where in start middle end; do
        read_at_row "$1, $SHORT_LABEL" "$2" "$where" || return 1
        s=$OURS_COMMAND ps=$PEER_US
        read_at_row "$1, $LONG_LABEL" "$3" "$where" || return 1
        growth_row "one read of 4096 frames" "$1, at the $where" "$s" "$OURS_COMMAND" "$ps" \
            "$PEER_US" || return 1
    done
}

# 1,000 reads of 4,096 frames at random positions, the same for every run: ours in one
# process through the Decoder (time per read without the open), the peer one accurate-seek
# ffmpeg per read on the first PEER_READS of the same positions.
SEEK_US=() SEEK_PEER_MS=()
seek_row() {  # LABEL FILE KEY
    local label=$1 file=$2 key=$3
    local positions="$IN/$key.positions" frames rate
    frames=$(info_frames "$file")
    if [ ! -s "$positions" ]; then
        awk -v n="$frames" 'BEGIN { srand(11); for (i = 0; i < 1000; i++) printf "%d\n", int(rand() * (n - 4096)) }' \
            >"$positions"
    fi
    rate=$(ffprobe -v error -select_streams a:0 -show_entries stream=sample_rate \
        -of default=nw=1:nk=1 "$file" | sed -n 1p)
    head -n "$PEER_READS" "$positions" | awk -v f="$file" -v r="$rate" '{
        printf "ffmpeg -nostdin -v error -ss %.6f -i %s -af asetnsamples=n=4096 -frames:a 1 -f f32le -y /dev/null || exit 1\n", $1 / r, f }' \
        >"$WORK/peer-seeks.sh"
    warm "$file"
    local r us=() ms=() om=() pm=() pairs=() a b out
    for ((r = 0; r < RUNS; r++)); do
        KEEP_STDOUT=1 run_once "$RANDOM_READ" "$file" "$positions" 4096 || return 1
        out=$(cat "$WORK/stdout")
        a=$(json_field "$out" us_per_read); om+=("$RUN_KIB"); us+=("$a")
        run_once bash "$WORK/peer-seeks.sh" || return 1
        b=$(calc %.6f "$RUN_S * 1000 / $PEER_READS"); pm+=("$RUN_KIB"); ms+=("$b")
        pairs+=("$(calc %.6f "$a / 1000 / $b")")
    done
    local mu mp
    mu=$(median "${us[@]}"); mp=$(median "${ms[@]}")
    SEEK_US+=("$mu") SEEK_PEER_MS+=("$mp")
    row "random access, 4096 frames" "$label" "$(calc %.0f "$mu") us/read" "ffmpeg -ss" \
        "$(calc %.1f "$mp") ms/read" "$(calc %.4f "$mu / 1000 / $mp")" \
        "$(calc %.4f "$(lowest "${pairs[@]}")")-$(calc %.4f "$(highest "${pairs[@]}")")" \
        "<= 1.0" "$(at_most "$(calc %.6f "$mu / 1000 / $mp")" 1.0)" \
        "$(calc %.1f "$(median "${om[@]}") / 1024")" "$(calc %.1f "$(median "${pm[@]}") / 1024")" \
        "open $(calc %.0f "$(json_field "$out" open_ms)") ms (not in the time per read); peer: $PEER_READS reads"
}

# Time per read on the long file beside the short one: the goal is no growth with length.
seek_growth_row() {  # LABEL (after the short and the long file's seek_row)
    local n=${#SEEK_US[@]}
    local s=${SEEK_US[n - 2]} l=${SEEK_US[n - 1]} ps=${SEEK_PEER_MS[n - 2]} pl=${SEEK_PEER_MS[n - 1]}
    local growth verdict
    growth=$(calc %.2f "$l / $s")
    verdict=$(awk -v g="$growth" 'BEGIN { print (g <= 1.25) ? "flat" : "GROWS" }')
    row "random access, $LONG_LABEL / $SHORT_LABEL" "$1" \
        "$(calc %.0f "$s")->$(calc %.0f "$l") us" "ffmpeg -ss" \
        "$(calc %.1f "$ps")->$(calc %.1f "$pl") ms" "$growth" "peer $(calc %.2f "$pl / $ps")" \
        "independent of length" "$verdict" "" "" "ratio: our time per read, long / short"
}

demux_row() {  # LABEL FILE
    local label=$1 file=$2 note
    warm "$file"
    "$DEMUX" "$file" -o "$WORK/ours.es" >/dev/null
    ffmpeg -nostdin -v error -y -i "$file" -map 0:a:0 -c copy -f ac3 "$WORK/peer.es"
    if cmp -s "$WORK/ours.es" "$WORK/peer.es"; then
        note="the same $(stat -c %s "$WORK/ours.es") bytes as ffmpeg's copy"
    else
        note="OUTPUT DIFFERS from ffmpeg's copy"
    fi
    rm -f "$WORK/ours.es" "$WORK/peer.es"
    compare "$(words "$DEMUX" "$file")" \
        "$(words ffmpeg -nostdin -v error -i "$file" -map 0:a:0 -c copy -f ac3 -y /dev/null)" ||
        return 1
    local verdict
    verdict=$(at_most "$RATIO" 1.0)
    [[ $note == OUTPUT* ]] && verdict=MISSED
    row "demux audio, copy" "$label" "$OURS_S s" "ffmpeg -c copy" "$PEER_S s" "$RATIO" \
        "$RATIO_LO-$RATIO_HI" "<= 1.0" "$verdict" "$OURS_MIB" "$PEER_MIB" "$note"
}

encode_row() {  # LABEL FILE
    local label=$1 file=$2
    warm "$file"
    compare "$(words "$DIVARADO" encode "$file" -o /dev/null --bitrate 128)" \
        "$(words ffmpeg -nostdin -v error -i "$file" -c:a aac -b:a 128k -f adts -y /dev/null)" ||
        return 1
    row "encode AAC 128k ADTS" "$label" "$OURS_S s" "ffmpeg aac" "$PEER_S s" "$RATIO" \
        "$RATIO_LO-$RATIO_HI" "<= 1.0" "$(at_most "$RATIO" 1.0)" "$OURS_MIB" "$PEER_MIB" ""
}

# HE-AAC at 32 kbit/s on one core beside ffmpeg's LC at the same rate (no peer encodes HE-AAC);
# the goal is 40 times realtime.
heaac_encode_row() {  # LABEL FILE SECONDS
    local label=$1 file=$2 seconds=$3
    warm "$file"
    compare "$(words taskset -c 1 "$DIVARADO" encode "$file" -o /dev/null --format AAC1 --bitrate 32)" \
        "$(words taskset -c 1 ffmpeg -nostdin -v error -threads 1 -i "$file" -c:a aac -b:a 32k -f adts -y /dev/null)" ||
        return 1
    local speed
    speed=$(calc %.1f "$seconds / $OURS_S")
    row "encode HE-AAC 32k ADTS, one core" "$label" "$OURS_S s" "ffmpeg aac (LC) 32k" "$PEER_S s" \
        "$RATIO" "$RATIO_LO-$RATIO_HI" ">= 40x realtime" \
        "$(awk -v s="$speed" 'BEGIN { print (s >= 40) ? "met" : "MISSED" }')" "$OURS_MIB" \
        "$PEER_MIB" "${speed}x realtime"
}

# Peak memory on the long input beside the short one, one run of each, and the long run's
# time beside the peer's.
memory_row() {  # LABEL SHORT-OURS SHORT-PEER LONG-OURS LONG-PEER (command strings) LONG-FILE
    local label=$1
    warm "$6"
    run_once_words "$2" || return 1; local os=$RUN_KIB
    run_once_words "$3" || return 1; local ps=$RUN_KIB
    run_once_words "$4" || return 1; local ol=$RUN_KIB ot=$RUN_S
    run_once_words "$5" || return 1; local pl=$RUN_KIB pt=$RUN_S
    local a b c d
    a=$(calc %.1f "$os / 1024"); b=$(calc %.1f "$ol / 1024")
    c=$(calc %.1f "$ps / 1024"); d=$(calc %.1f "$pl / 1024")
    row "peak memory, $SHORT_LABEL -> $LONG_LABEL" "$label" "$a->$b MiB" peer "$c->$d MiB" \
        "$(calc %.2f "$ol / $os")" "peer $(calc %.2f "$pl / $ps")" "flat" "$(flat "$a" "$b")" \
        "$b" "$d" "$LONG_LABEL, one run: ours $(calc %.2f "$ot") s, peer $(calc %.2f "$pt") s (ratio $(calc %.2f "$ot / $pt"))"
}
run_once_words() {
    local -a cmd
    eval "cmd=($1)"
    run_once "${cmd[@]}"
}

# Our decode of one file beside our decode of the same samples in another (PCM in a movie
# beside the same PCM in a WAV): the goal is no more work for the movie.
same_pcm_row() {  # LABEL FILE BESIDE-FILE BESIDE-LABEL
    warm "$2" "$3"
    compare "$(words "$DIVARADO" decode --raw -o /dev/null "$2")" \
        "$(words "$DIVARADO" decode --raw -o /dev/null "$3")" || return 1
    row "decode to float" "$1" "$OURS_S s" "$4" "$PEER_S s" "$RATIO" "$RATIO_LO-$RATIO_HI" \
        "<= 1.0" "$(at_most "$RATIO" 1.0)" "$OURS_MIB" "$PEER_MIB" "the peer is our own decode"
}

# Many files at once, as a host imports a bin of clips: N threads of Decoders in one process
# (decoder_many_files, each thread taking the next file and reading it whole in 4,096-frame
# blocks) beside N single-threaded ffmpeg processes decoding the same files (xargs -P N), for
# N = 1, 4, 8 and the machine's cores. Each side's speed-up is its wall time on one beside its
# wall time on N, both the fastest of the runs: wall times are what other jobs on the machine
# lengthen, and the fastest run is the one they disturbed least. The ratio is our speed-up
# over the peer's, the goal at the core count 0.9. CPU time per frame at N beside one
# thread's (medians) is the second goal, at most 1.10. With FLOOR set, `cat` of the same
# files on N processes is timed too: how fast the page cache hands the bytes out at all.
nth() { awk -v k="$2" '{ print $k }' <<<"$1"; }  # LIST K: the Kth word
many_files_rows() {  # LABEL LIST-FILE (one path a line) [FLOOR]
    local label=$1 list=$2 floor=${3:-} cores widths
    cores=$(nproc)
    widths=$(printf '%s\n' 1 4 8 "$cores" | sort -n -u)
    local -a files
    mapfile -t files <"$list"
    warm "${files[@]}"
    local -A ow oc om pw pc pm fw sw
    local r n
    for ((r = 0; r < RUNS; r++)); do
        for n in $widths; do
            local -a ours=("$MANY_FILES" "$n" 4096 "${files[@]}")
            local -a peer=(xargs -a "$list" -P "$n" -I{} ffmpeg -nostdin -v error -threads 1 -i {}
                -f f32le -y /dev/null)
            local first=ours second=peer side
            ((r % 2 == 0)) || first=peer second=ours
            for side in $first $second; do
                if [ "$side" = ours ]; then
                    KEEP_STDOUT=1 run_once "${ours[@]}" || return 1
                    ow[$n]+="$RUN_WALL " oc[$n]+="$RUN_S " om[$n]+="$RUN_KIB "
                    sw[$n]+="$(json_field "$(cat "$WORK/stdout")" context_switches) "
                else
                    run_once "${peer[@]}" || return 1
                    pw[$n]+="$RUN_WALL " pc[$n]+="$RUN_S " pm[$n]+="$RUN_KIB "
                fi
            done
            if [ -n "$floor" ]; then
                run_once xargs -a "$list" -P "$n" -n 1 cat || return 1
                fw[$n]+="$RUN_WALL "
            fi
        done
    done
    # shellcheck disable=SC2086
    local ow1 oc1 pw1 pc1
    ow1=$(lowest ${ow[1]}) pw1=$(lowest ${pw[1]}) oc1=$(median ${oc[1]}) pc1=$(median ${pc[1]})
    for n in $widths; do
        # shellcheck disable=SC2086
        local w c p q os ps ratio ocpu pcpu goal="" verdict="" note pairs=() k
        w=$(lowest ${ow[$n]}) p=$(lowest ${pw[$n]}) c=$(median ${oc[$n]}) q=$(median ${pc[$n]})
        os=$(calc %.2f "$ow1 / $w") ps=$(calc %.2f "$pw1 / $p")
        ratio=$(calc %.3f "($ow1 / $w) / ($pw1 / $p)")
        ocpu=$(calc %.3f "$c / $oc1") pcpu=$(calc %.3f "$q / $pc1")
        # The spread: the lowest and highest speed-up ratio of one run's four commands.
        for ((k = 1; k <= RUNS; k++)); do
            pairs+=("$(calc %.6f "($(nth "${ow[1]}" $k) / $(nth "${ow[$n]}" $k)) / ($(nth "${pw[1]}" $k) / $(nth "${pw[$n]}" $k))")")
        done
        if [ "$n" = "$cores" ]; then
            goal=">= 0.9, CPU <= 1.10"
            verdict=$(awk -v r="$ratio" -v c="$ocpu" 'BEGIN { print (r >= 0.9 && c <= 1.10) ? "met" : "MISSED" }')
        fi
        # shellcheck disable=SC2086
        note="fastest wall time and speed-up; CPU $(calc %.2f "$c") s ($ocpu of one thread's), peer $(calc %.2f "$q") s ($pcpu); $(median ${sw[$n]}) context switches"
        # shellcheck disable=SC2086
        [ -n "$floor" ] && note+="; cat of the files, $n at once, $(calc %.3f "$(lowest ${fw[$n]})") s, $(calc %.2fx "$(lowest ${fw[1]}) / $(lowest ${fw[$n]})")"
        # shellcheck disable=SC2086
        row "many files, $n at once" "$label" "$(calc %.3f "$w") s, ${os}x" "ffmpeg x$n" \
            "$(calc %.3f "$p") s, ${ps}x" "$ratio" \
            "$(calc %.2f "$(lowest "${pairs[@]}")")-$(calc %.2f "$(highest "${pairs[@]}")")" \
            "$goal" "$verdict" "$(calc %.1f "$(median ${om[$n]}) / 1024")" \
            "$(calc %.1f "$(median ${pm[$n]}) / 1024")" "$note"
    done
}
