#!/usr/bin/env bash
# Runs studies as three shards under GNU parallel, merges the partial files and compares the
# outputs byte for byte with the same study run in one process; then makes sure that merge refuses
# partial files that do not make one whole study, and writes nothing.
# Exits 77 (skipped) without GNU parallel.
set -euo pipefail

if [ $# -ne 1 ]; then
    echo "usage: $0 OSTRANE-BATCH" >&2
    exit 2
fi
batch="$1"
command -v parallel >/dev/null || {
    echo "skipped: no GNU parallel (Debian package parallel)"
    exit 77
}

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

fail() {
    echo "FAILED: $1" >&2
    exit 1
}

# Runs shards 0 to 2 of the study into DIR/shard-K.partial, one thread each.
shards() {
    local dir="$1"
    shift
    mkdir -p "$dir"
    parallel --quote --halt now,fail=1 "$batch" "$@" --threads 1 --shard '{}/3' \
        --partial "$dir/shard-{}.partial" --quiet ::: 0 1 2 >/dev/null || fail "a shard of $* failed"
}

# The study in one process (on every core) and as merged shards, with the same outputs.
same_as_one_process() {
    local name="$1" outputs="$2" output one=() merged=()
    shift 2
    for output in $outputs; do
        one+=("--$output" "$tmp/$name-one.$output")
        merged+=("--$output" "$tmp/$name-merged.$output")
    done
    "$batch" "$@" "${one[@]}" --quiet >/dev/null || fail "the one-process study $name failed"
    shards "$tmp/$name" "$@"
    # Merge takes the partial files in any order, as a shell's * sorts shard-10 before shard-2.
    "$batch" merge "$tmp/$name/shard-2.partial" "$tmp/$name/shard-0.partial" \
        "$tmp/$name/shard-1.partial" "${merged[@]}" --quiet >/dev/null ||
        fail "merging the shards of $name failed"
    for output in $outputs; do
        cmp "$tmp/$name-one.$output" "$tmp/$name-merged.$output" ||
            fail "$name: the merged --$output differs from the one-process one"
    done
    echo "$name: three shards under parallel merged into the one-process $outputs"
}

four_sets=(--algorithm "random,ahead" --speed "1,2" --soak-hours "1,2" --turn-ranges "0,20"
    --trials 300)
one_set=(--algorithm directional --speed 2 --soak-hours "1,2" --turn-ranges "0,20" --trials 300)
same_as_one_process four-sets "csv plot" "${four_sets[@]}" --seed 7
same_as_one_process one-set "output csv plot" "${one_set[@]}" --seed 7

# Merge refuses (exit 2, with a message that says why) partial files that are not one whole study.
refused() {
    local what="$1" why="$2" status=0
    shift 2
    "$batch" merge "$@" --csv "$tmp/refused.csv" --quiet >/dev/null 2>"$tmp/refused.err" ||
        status=$?
    [ "$status" -eq 2 ] || fail "merge of $what exited $status, not 2"
    grep -qF "$why" "$tmp/refused.err" ||
        fail "merge of $what did not say \"$why\": $(cat "$tmp/refused.err")"
    [ ! -e "$tmp/refused.csv" ] || fail "merge of $what wrote its CSV all the same"
    echo "merge refuses $what"
}
four="$tmp/four-sets"
refused "a missing shard" "shard 1 of 3 is missing" "$four/shard-0.partial" "$four/shard-2.partial"
refused "a shard given twice" "both shard 1 of 3" "$four/shard-0.partial" \
    "$four/shard-1.partial" "$four/shard-1.partial" "$four/shard-2.partial"
"$batch" "${four_sets[@]}" --seed 8 --threads 1 --shard 1/3 --partial "$tmp/seed-8.partial" \
    --quiet >/dev/null || fail "the shard with seed 8 failed"
refused "shards of two seeds" "their seeds" "$four/shard-0.partial" \
    "$tmp/seed-8.partial" "$four/shard-2.partial"
refused "shards of two studies" "different studies" "$four/shard-0.partial" \
    "$four/shard-1.partial" "$tmp/one-set/shard-2.partial"
