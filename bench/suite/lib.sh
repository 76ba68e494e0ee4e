# What every row of the suite shares: timing and peak memory of one command, alternating two
# commands, medians and spreads, and the rows of the table. Sourced by scripts/bench.sh, which
# sets RUNS, WORK and RESULTS.

# One run of a command: RUN_S (CPU seconds, user and system, of the process and the children
# it waited for), RUN_WALL (wall seconds) and RUN_KIB (peak resident KiB), all from wait4's
# resource usage (bench_measure). Its standard output is thrown away, or kept in $WORK/stdout when
# KEEP_STDOUT is set.
run_once() {
    local sink=/dev/null
    [ -n "${KEEP_STDOUT:-}" ] && sink="$WORK/stdout"
    if ! "$MEASURE" "$WORK/usage" "$sink" "$WORK/stderr" "$@"; then
        echo "bench: failed: $*" >&2
        tail -n 5 "$WORK/stderr" >&2
        return 1
    fi
    read -r RUN_S RUN_WALL RUN_KIB <"$WORK/usage"
}

median() { printf '%s\n' "$@" | sort -g | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }
lowest() { printf '%s\n' "$@" | sort -g | head -n 1; }
highest() { printf '%s\n' "$@" | sort -g | tail -n 1; }
calc() { awk "BEGIN { printf \"$1\", $2 }"; }

# compare OURS PEER: each a string of shell words (paths without spaces), run RUNS times in
# turn; which one goes first alternates, so neither always finds a cache the other warmed.
# Sets OURS_S/PEER_S (median CPU seconds, to the millisecond; OURS_US/PEER_US to the
# microsecond), RATIO (of the medians), RATIO_LO/HI (the lowest and
# highest ratio of one run's pair), OURS_MIB/PEER_MIB (median peak memory).
compare() {
    local -a ours peer ot=() pt=() om=() pm=() pairs=()
    eval "ours=($1)"
    eval "peer=($2)"
    local r a b
    for ((r = 0; r < RUNS; r++)); do
        if ((r % 2 == 0)); then
            run_once "${ours[@]}" || return 1; a=$RUN_S; om+=("$RUN_KIB")
            run_once "${peer[@]}" || return 1; b=$RUN_S; pm+=("$RUN_KIB")
        else
            run_once "${peer[@]}" || return 1; b=$RUN_S; pm+=("$RUN_KIB")
            run_once "${ours[@]}" || return 1; a=$RUN_S; om+=("$RUN_KIB")
        fi
        ot+=("$a"); pt+=("$b"); pairs+=("$(calc %.6f "$a / $b")")
    done
    OURS_S=$(median "${ot[@]}")
    PEER_S=$(median "${pt[@]}")
    RATIO=$(calc %.3f "$OURS_S / $PEER_S")
    OURS_US=$(calc %.6f "$OURS_S")  # unrounded, for figures of a few milliseconds
    PEER_US=$(calc %.6f "$PEER_S")
    OURS_S=$(calc %.3f "$OURS_S")
    PEER_S=$(calc %.3f "$PEER_S")
    RATIO_LO=$(calc %.2f "$(lowest "${pairs[@]}")")
    RATIO_HI=$(calc %.2f "$(highest "${pairs[@]}")")
    OURS_MIB=$(calc %.1f "$(median "${om[@]}") / 1024")
    PEER_MIB=$(calc %.1f "$(median "${pm[@]}") / 1024")
}

# Verdicts.
at_most() { awk -v v="$1" -v g="$2" 'BEGIN { print (v <= g) ? "met" : "MISSED" }'; }
below() { awk -v v="$1" -v g="$2" 'BEGIN { print (v < g) ? "met" : "MISSED" }'; }
# Memory is flat when the long input's peak is within 10 % or 2 MiB of the short one's.
flat() { awk -v s="$1" -v l="$2" 'BEGIN { print (l <= s * 1.10 || l - s <= 2) ? "flat" : "GROWS" }'; }

# row FIGURE INPUT OURS PEER_TOOL PEER RATIO SPREAD GOAL VERDICT OURS_MIB PEER_MIB NOTE
row() {
    local IFS=$'\t'
    echo "$*" >>"$RESULTS"
    printf '  %-34s %-26s ours %-14s %-8s %-14s ratio %-6s (%s) %s\n' "$1" "$2" "$3" "$4" "$5" \
        "$6" "$7" "$9" >&2
}

# The table in Markdown.
print_table() {
    echo "| figure | input | ours | peer | peer's | ratio | spread | goal | result | ours MiB | peer MiB | note |"
    echo "|---|---|---|---|---|---|---|---|---|---|---|---|"
    awk -F'\t' '{ printf "|"; for (i = 1; i <= NF; i++) printf " %s |", $i; printf "\n" }' "$RESULTS"
}
