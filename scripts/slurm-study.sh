#!/usr/bin/env bash
# Submits a study of ostrane-batch to Slurm: a job array with one shard of the study per task, and
# a merge job that runs once every shard has succeeded and writes the study's outputs.
# Run with --help for the options.
set -euo pipefail

PROGRAM="$(basename "$0")"

usage() {
    cat <<EOF
usage: $PROGRAM --shards N --dir DIR [--batch PATH] [--output PATH] [--csv PATH]
       $(printf '%*s' ${#PROGRAM} '') [--plot PATH] [--sbatch-args "ARGS"] [--wait] -- STUDY-OPTIONS...

Submits the study as a Slurm job array of N shards, then a merge job that depends on
the array and combines the shards' partial files into the outputs.

  --shards N            the number of shards, one array task each
  --dir DIR             a folder that every node sees at the same path: it gets the
                        job scripts, the partial files (shard-K.partial) and the logs
                        (shard-K.log, merge.log); made if missing
  --batch PATH          the ostrane-batch program, at the same path on every node
                        (default: the one on PATH)
  --output PATH         the results file, for a study of one parameter set
  --csv PATH            the table as CSV; needed for a study of several sets
  --plot PATH           the chart as SVG
  --sbatch-args "ARGS"  further sbatch options for both jobs, split at blanks, as
                        "--partition=long --time=4:00:00"; may be given again
  --wait                wait for the merge job to end and exit with its status
  --help                show this text

STUDY-OPTIONS are ostrane-batch's study options and must include --seed N. A study
option --threads T also asks Slurm for T CPUs per shard; more than any node of the
partition has is refused.

Before submitting, the study and its outputs are checked here with ostrane-batch
--check, as the jobs would check them, so that a typo or a study the outputs
cannot hold is refused at once rather than by every task.

Prints the ids of the two jobs. Exit status: 0 submitted, 1 a submission failed,
2 the command line or the study was refused; with --wait, the merge job's own status
(0 merged, 1 failed, 2 refused), or 1 when it did not run (the shards that failed or
were killed are named, with their logs) or when Slurm holds the jobs for a reason
that waiting does not end (they are then cancelled).
EOF
}

refuse() {
    echo "$PROGRAM: $1" >&2
    echo "Try '$PROGRAM --help'." >&2
    exit 2
}

fail() {
    echo "$PROGRAM: $1" >&2
    exit 1
}

# The jobs run elsewhere and in DIR, so every path they get is absolute.
absolute() {
    case "$1" in
        /*) printf '%s\n' "$1" ;;
        *) printf '%s\n' "$PWD/$1" ;;
    esac
}

shards=""
dir=""
batch=""
wait_for_merge=false
outputs=()
sbatch_args=()
while [ $# -gt 0 ]; do
    option="$1"
    case "$option" in
        --help)
            usage
            exit 0
            ;;
        --wait)
            wait_for_merge=true
            shift
            continue
            ;;
        --)
            shift
            break
            ;;
        --shards | --dir | --batch | --output | --csv | --plot | --sbatch-args) ;;
        *) refuse "unknown option '$option' (the study's options go after --)" ;;
    esac
    [ $# -ge 2 ] || refuse "$option needs a value"
    value="$2"
    shift 2
    case "$option" in
        --shards)
            [[ "$value" =~ ^[1-9][0-9]{0,5}$ ]] ||
                refuse "--shards: '$value' is not a whole number from 1 to 999999"
            shards="$value"
            ;;
        --dir)
            [ -n "$value" ] || refuse "--dir: the path is empty"
            dir="$(absolute "$value")"
            ;;
        --batch)
            if [ ! -f "$value" ] || [ ! -x "$value" ]; then
                refuse "--batch: '$value' is not an executable file"
            fi
            batch="$(absolute "$value")"
            ;;
        --output | --csv | --plot)
            [ -n "$value" ] || refuse "$option: the path is empty"
            outputs+=("$option" "$(absolute "$value")")
            ;;
        --sbatch-args)
            read -r -a words <<<"$value"
            sbatch_args+=("${words[@]}")
            ;;
    esac
done
study=("$@")

[ -n "$shards" ] || refuse "--shards N is needed"
[ -n "$dir" ] || refuse "--dir DIR is needed"
[ ${#study[@]} -gt 0 ] || refuse "no study options after --; they need at least --seed N"

seeded=false
cpus=()
for ((i = 0; i < ${#study[@]}; i++)); do
    case "${study[i]}" in
        --seed | --seed=*) seeded=true ;;
        --shard | --shard=* | --partial | --partial=*)
            refuse "${study[i]%%=*}: each array task gets its own shard and partial file" ;;
        --output | --output=* | --csv | --csv=* | --plot | --plot=*)
            refuse "${study[i]%%=*}: the merge job writes the outputs; give it before --" ;;
        --threads | --threads=*)
            # Without it a shard swims on every core of its node, whatever Slurm gave it.
            threads="${study[i]#--threads=}"
            if [ "$threads" = --threads ] && [ $((i + 1)) -lt ${#study[@]} ]; then
                threads="${study[i + 1]}"
            fi
            if [[ "$threads" =~ ^[1-9][0-9]*$ ]]; then
                cpus=(--cpus-per-task="$threads")
            fi
            ;;
    esac
done
$seeded || refuse "the study needs --seed N, so that every shard swims the same study"

if [ -z "$batch" ]; then
    batch="$(command -v ostrane-batch)" ||
        refuse "no ostrane-batch on PATH; give its path with --batch"
fi

# The study and the merge's outputs get every check of a real run here, once, before any task
# could fail on them.
check_status=0
check="$("$batch" "${study[@]}" ${outputs[@]+"${outputs[@]}"} --check --quiet 2>&1 >/dev/null)" ||
    check_status=$?
case "$check_status" in
    0) ;;
    2) refuse "the study was refused: ${check#ostrane-batch: }" ;;
    *) fail "$batch could not check the study (exit status $check_status): $check" ;;
esac

command -v sbatch >/dev/null || fail "sbatch not found: is this a Slurm submit host?"

# The partitions sbatch will use: those its options name, else $SBATCH_PARTITION, else the
# cluster's default.
partitions="${SBATCH_PARTITION:-}"
for ((i = 0; i < ${#sbatch_args[@]}; i++)); do
    case "${sbatch_args[i]}" in
        --partition=*) partitions="${sbatch_args[i]#--partition=}" ;;
        -p?*) partitions="${sbatch_args[i]#-p}" ;;
        --partition | -p) partitions="${sbatch_args[i + 1]:-}" ;;
    esac
done

# A shard that asks for more CPUs than any node of its partitions has would wait for ever.
if [ ${#cpus[@]} -gt 0 ]; then
    threads="${cpus[0]#--cpus-per-task=}"
    if ! nodes="$(sinfo --Node --noheader --format='%P %c' 2>&1)"; then
        echo "$PROGRAM: warning: could not ask Slurm for the CPUs of its nodes: $nodes" >&2
    else
        if [ -z "$partitions" ]; then
            partitions="$(awk '$1 ~ /[*]$/ { sub(/[*]$/, "", $1); print $1; exit }' <<<"$nodes")"
        fi
        most=0
        while read -r partition count; do
            if [[ ",$partitions," == *",${partition%'*'},"* ]] && [ "$count" -gt "$most" ]; then
                most="$count"
            fi
        done <<<"$nodes"
        # A partition Slurm does not know is sbatch's to refuse.
        if [ "$most" -gt 0 ] && [ "$threads" -gt "$most" ]; then
            refuse "--threads $threads: no node of partition $partitions has more than $most CPUs, so the shards would never start"
        fi
    fi
fi

mkdir -p "$dir" || fail "cannot make $dir"

# The partial files, as the job scripts name them; $SLURM_ARRAY_TASK_ID is left for the task.
partial_base="$(printf '%q' "$dir/shard-")"

# shellcheck disable=SC2016 # the job scripts expand their own variables
{
    echo '#!/usr/bin/env bash'
    echo "# One shard of the study, the array task's own: written by $PROGRAM."
    echo 'set -euo pipefail'
    printf 'exec %q' "$batch"
    printf ' %q' "${study[@]}"
    printf ' --shard "$SLURM_ARRAY_TASK_ID"/%s' "$shards"
    printf ' --partial %s"$SLURM_ARRAY_TASK_ID".partial --quiet\n' "$partial_base"
} >"$dir/shard.sh"

# shellcheck disable=SC2016 # as above
{
    echo '#!/usr/bin/env bash'
    echo "# Merges the partial files of all $shards shards: written by $PROGRAM."
    echo 'set -euo pipefail'
    echo 'partials=()'
    printf 'for ((k = 0; k < %s; k++)); do partials+=(%s"$k".partial); done\n' \
        "$shards" "$partial_base"
    printf 'exec %q merge "${partials[@]}"' "$batch"
    [ ${#outputs[@]} -eq 0 ] || printf ' %q' "${outputs[@]}"
    printf ' --quiet\n'
} >"$dir/merge.sh"

# sbatch takes a % in a log's path for one of its patterns, unless doubled.
logs="${dir//%/%%}"
array_id="$(sbatch --parsable --chdir="$dir" --job-name=ostrane-shard \
    --array="0-$((shards - 1))" --output="$logs/shard-%a.log" "${cpus[@]}" "${sbatch_args[@]}" \
    "$dir/shard.sh")" || fail "the shards were not submitted"
array_id="${array_id%%;*}"
echo "shards: job $array_id, array tasks 0-$((shards - 1)), logs $dir/shard-K.log"

# Without --kill-on-invalid-dep a failed shard would leave the merge job pending for ever.
if ! merge_id="$(sbatch --parsable --chdir="$dir" --job-name=ostrane-merge \
    --dependency="afterok:$array_id" --kill-on-invalid-dep=yes --output="$logs/merge.log" \
    "${sbatch_args[@]}" "$dir/merge.sh")"; then
    scancel "$array_id" || true
    fail "the merge job was not submitted, so the shards (job $array_id) were cancelled"
fi
merge_id="${merge_id%%;*}"
echo "merge: job $merge_id, after every shard succeeds, log $dir/merge.log"

$wait_for_merge || exit 0

# Slurm's records of a job, one line each (an array's tasks each have one once they start);
# nothing once it has forgotten the job.
records() {
    scontrol --oneliner show job "$1" 2>/dev/null || true
}

# The value of NAME=... in a record, or nothing.
field() {
    if [[ "$2" =~ (^|[[:space:]])$1=([^[:space:]]*) ]]; then
        echo "${BASH_REMATCH[2]}"
    fi
}

# Reasons for which Slurm keeps a job pending that no wait ends: it asks for more than its
# partition, account or QOS allows a job, or for what no node has.
never_starts() {
    case "$1" in
        PartitionConfig | PartitionNodeLimit | PartitionTimeLimit | BadConstraints | \
            InvalidAccount | InvalidQOS | AccountNotAllowed | QOSNotAllowed | *PerJobLimit)
            return 0
            ;;
    esac
    return 1
}

# Ends the wait when Slurm holds job $1 (the $2) for such a reason, cancelling both jobs.
give_up_if_stuck() {
    local line reason
    while read -r line; do
        [ "$(field JobState "$line")" = PENDING ] || continue
        reason="$(field Reason "$line")"
        if never_starts "$reason"; then
            scancel "$array_id" "$merge_id" 2>/dev/null || true
            fail "$2: job $1 cannot start: Slurm holds it for $reason, which no wait ends; both jobs were cancelled"
        fi
    done <<<"$(records "$1")"
}

# How a shard's task ended, from its record, when it did not succeed.
how_it_ended() {
    local state="$1" code="${2%%:*}" signal="${2##*:}" killed=""
    if [ -n "$signal" ] && [ "$signal" != 0 ]; then
        killed="killed by signal $signal ($(kill -l "$signal" 2>/dev/null || echo unknown))"
    fi
    case "$state" in
        COMPLETED) [ "$code" = 0 ] || echo "exited with status $code" ;;
        FAILED) echo "${killed:-exited with status $code}" ;;
        CANCELLED) echo "cancelled${killed:+, $killed}" ;;
        TIMEOUT) echo "killed at its time limit" ;;
        OUT_OF_MEMORY) echo "killed for want of memory" ;;
        NODE_FAIL) echo "lost with its node" ;;
        PREEMPTED | BOOT_FAIL | DEADLINE) echo "ended $state" ;;
    esac
}

# The shards that failed or were killed, in order, each with its log; or, once Slurm has forgotten
# them, where their logs are.
report_failed_shards() {
    local line task ended named=()
    while read -r line; do
        task="$(field ArrayTaskId "$line")"
        [[ "$task" =~ ^[0-9]+$ ]] || continue
        ended="$(how_it_ended "$(field JobState "$line")" "$(field ExitCode "$line")")"
        [ -z "$ended" ] || named+=("$task	  shard $task: $ended; see $dir/shard-$task.log")
    done <<<"$(records "$array_id")"
    if [ ${#named[@]} -eq 0 ]; then
        echo "  see their logs, $dir/shard-0.log to shard-$((shards - 1)).log" >&2
    else
        printf '%s\n' "${named[@]}" | sort -n | cut -f 2- >&2
    fi
}

# sbatch --wait is no use here: it exits 0 for a job cancelled before it ran.
misses=0
while true; do
    if ! record="$(scontrol --oneliner show job "$merge_id" 2>&1)"; then
        # The controller may be busy or restarting; a job forgotten for good ends the wait.
        misses=$((misses + 1))
        [ "$misses" -lt 10 ] || fail "merge: job $merge_id: $record"
    else
        misses=0
        state="$(field JobState "$record")"
        [ -n "$state" ] || fail "merge: job $merge_id: $record"
        case "$state" in
            PENDING)
                give_up_if_stuck "$array_id" shards
                give_up_if_stuck "$merge_id" merge
                ;;
            COMPLETED | FAILED)
                exit_code="$(field ExitCode "$record")"
                [[ "$exit_code" =~ ^([0-9]+):([0-9]+)$ ]] ||
                    fail "merge: job $merge_id: no exit code in: $record"
                status="${BASH_REMATCH[1]}"
                signal="${BASH_REMATCH[2]}"
                [ "$signal" -eq 0 ] || status=$((128 + signal))
                [ "$status" -eq 0 ] ||
                    echo "merge: job $merge_id exited $status; see $dir/merge.log" >&2
                exit "$status"
                ;;
            CANCELLED | TIMEOUT | NODE_FAIL | PREEMPTED | BOOT_FAIL | DEADLINE | OUT_OF_MEMORY)
                reason="$(field Reason "$record")"
                if [ "$reason" = DependencyNeverSatisfied ]; then
                    echo "$PROGRAM: merge: job $merge_id did not run, as shards of job $array_id failed:" >&2
                    report_failed_shards
                    exit 1
                fi
                fail "merge: job $merge_id ended $state${reason:+ ($reason)}; see $dir/merge.log"
                ;;
        esac
    fi
    # Every second at first, so that a short study is soon back; then easier on the controller.
    if [ "$SECONDS" -lt 60 ]; then sleep 1; else sleep 10; fi
done
