#!/usr/bin/env bash
# Runs studies through scripts/slurm-study.sh on a one-node Slurm cluster of the test's own:
# munged, slurmctld and slurmd started here, with their key, sockets, ports, state and logs in a
# temporary folder, apart from any Slurm or MUNGE service of the machine. The merged outputs must
# be byte for byte those of the same study in one process; a study that cannot run, or whose
# shards ask for more CPUs than the node has, must be refused before anything is submitted; failed
# and killed shards must keep the merge job from running and be named with their logs; jobs that
# Slurm will never start must end the wait; a merge that refuses must hand its exit status back
# through --wait, and a study's --threads must ask Slurm for as many CPUs per shard.
# Exits 77 (skipped) when not root or without Slurm and MUNGE.
set -euo pipefail

if [ $# -ne 2 ]; then
    echo "usage: $0 OSTRANE-BATCH SLURM-STUDY-SCRIPT" >&2
    exit 2
fi
batch="$1"
submit="$2"
# The daemons live in sbin, which not every PATH has.
PATH="$PATH:/usr/sbin:/sbin"

tmp="$(mktemp -d /tmp/ostrane-slurm.XXXXXX)"
conf=""
daemons=()
logs=()

fail() {
    echo "FAILED: $1" >&2
    local log
    for log in "${logs[@]}"; do
        [ -s "$log" ] || continue
        echo "== $log" >&2
        tail -n 30 "$log" >&2
    done
    exit 1
}

slurm() {
    SLURM_CONF="$conf" timeout 20 "$@"
}

# The state and the parent of a process: /proc/PID/stat reads "PID (NAME) STATE PARENT ...".
state_and_parent() {
    local stat state parent
    stat="$(cat "/proc/$1/stat" 2>/dev/null)" || return 1
    read -r state parent _ <<<"${stat##*) }"
    echo "$state $parent"
}

stopped() {
    local fields
    ! fields="$(state_and_parent "$1")" || [[ "$fields" == Z* ]]
}

# Every process of this cluster carries its SLURM_CONF: the Slurm daemons, the slurmstepd each job
# gets (which leaves slurmd's process tree), and the jobs themselves, as sbatch passes it on.
cluster_processes() {
    local environ pid
    [ -n "$conf" ] || return 0
    for environ in /proc/[0-9]*/environ; do
        pid="${environ#/proc/}"
        pid="${pid%/environ}"
        if grep -qzxF "SLURM_CONF=$conf" "$environ" 2>/dev/null; then
            echo "$pid"
        fi
    done
}

# Only the daemons and their own helpers (as slurmctld's slurmscriptd) are left.
jobs_ended() {
    local pid fields
    for pid in $(cluster_processes); do
        fields="$(state_and_parent "$pid")" || continue
        [[ " ${daemons[*]} " == *" $pid "* || " ${daemons[*]} " == *" ${fields#* } "* ]] ||
            return 1
    done
}

# Runs COMMAND until it succeeds, for at most SECONDS.
wait_for() {
    local deadline=$((SECONDS + $1)) what="$2"
    shift 2
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || {
            echo "timed out waiting for $what" >&2
            return 1
        }
        sleep 0.2
    done
}

stop_cluster() {
    local status=$? pid leftovers
    set +e
    if [ -n "$conf" ]; then
        slurm scancel --user="$(id -un)" 2>/dev/null
        wait_for 20 "the jobs to end" jobs_ended
    fi
    # In reverse order of starting: slurmd, slurmctld, munged.
    for ((i = ${#daemons[@]} - 1; i >= 0; i--)); do
        pid="${daemons[i]}"
        kill -TERM "$pid" 2>/dev/null
        wait_for 10 "process $pid to stop" stopped "$pid" || kill -KILL "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    leftovers="$(cluster_processes)"
    if [ -n "$leftovers" ]; then
        echo "FAILED: left running, now killed:" >&2
        for pid in $leftovers; do
            echo "$pid $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)" >&2
            kill -KILL "$pid" 2>/dev/null
        done
        status=1
    fi
    rm -rf "$tmp"
    exit "$status"
}
trap stop_cluster EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# The script's refusals need no cluster: each exits 2 with its reason, before submitting anything.
refused() {
    local reason="$1" status=0
    shift
    "$submit" "$@" >"$tmp/refused.out" 2>"$tmp/refused.err" || status=$?
    [ "$status" -eq 2 ] || fail "$submit $* exited $status, not 2"
    grep -qF -- "$reason" "$tmp/refused.err" ||
        fail "$submit $* did not say \"$reason\": $(cat "$tmp/refused.err")"
    [ ! -e "$tmp/unmade" ] || fail "$submit $* made its folder although it refused"
}
refused "needs --seed" --shards 2 --dir "$tmp/unmade" --batch "$batch" -- --speed 1
refused "--shards N is needed" --dir "$tmp/unmade" --batch "$batch" -- --seed 1
refused "--shards: '0'" --shards 0 --dir "$tmp/unmade" --batch "$batch" -- --seed 1
refused "--dir DIR is needed" --shards 2 --batch "$batch" -- --seed 1
refused "unknown option '--shard'" --shard 2 --dir "$tmp/unmade" --batch "$batch" -- --seed 1
refused "--partial: each array task" --shards 2 --dir "$tmp/unmade" --batch "$batch" \
    -- --seed 1 --partial x
refused "--csv: the merge job writes" --shards 2 --dir "$tmp/unmade" --batch "$batch" \
    -- --seed 1 --csv=x
refused "--batch: '$tmp/none'" --shards 2 --dir "$tmp/unmade" --batch "$tmp/none" -- --seed 1
# The study itself is checked here, as every task would check it.
refused 'the study was refused: unknown option "--sped"' --shards 2 --dir "$tmp/unmade" \
    --batch "$batch" -- --seed 1 --sped 2
refused 'the study was refused: --speed: "0" is out of range' --shards 2 --dir "$tmp/unmade" \
    --batch "$batch" --csv "$tmp/t.csv" -- --seed 1 --speed 0,5
refused "the study was refused: --output: the results file holds one parameter set, and this \
study has 2" --shards 2 --dir "$tmp/unmade" --batch "$batch" --output "$tmp/o.txt" \
    -- --seed 1 --speed 1,2
echo "slurm-study.sh refuses bad command lines and studies that cannot run"

[ "$(id -u)" -eq 0 ] || {
    echo "skipped: starting slurmd needs root"
    exit 77
}
for program in munged slurmctld slurmd sbatch scontrol sinfo scancel setpriv; do
    command -v "$program" >/dev/null || {
        echo "skipped: no $program (Debian packages munge, slurm-wlm and util-linux)"
        exit 77
    }
done

# munged refuses a socket under a folder that not everyone may enter.
chmod 755 "$tmp"
run="$tmp/cluster"
mkdir -p "$run/munge" "$run/state" "$run/spool" "$run/log"
(umask 077 && head -c 1024 /dev/urandom >"$run/munge/munge.key")
socket="$run/munge/munge.socket"

# Each daemon is started in the foreground, so that its pid is known, and is killed should this
# script die without its trap.
start() {
    local log="$run/log/$1.out"
    shift
    logs+=("$log")
    setpriv --pdeathsig KILL "$@" >"$log" 2>&1 &
    daemons+=($!)
}

start munged munged --foreground --socket="$socket" --key-file="$run/munge/munge.key" \
    --pid-file="$run/munge/munged.pid" --log-file="$run/log/munged.log" \
    --seed-file="$run/munge/munged.seed"
wait_for 10 "munged's socket" test -S "$socket" || fail "munged did not start"

free_port() {
    local port
    while true; do
        # Below Linux's usual range for outgoing connections, which the daemons make many of.
        port=$((20000 + RANDOM % 12000))
        # A refused connection means no one listens there.
        if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
            echo "$port"
            return
        fi
    done
}
ctld_port="$(free_port)"
slurmd_port="$ctld_port"
until [ "$slurmd_port" != "$ctld_port" ]; do slurmd_port="$(free_port)"; done

node="$(uname -n)"
node="${node%%.*}"
conf="$run/slurm.conf"
: >"$run/plugstack.conf"
cat >"$conf" <<EOF
ClusterName=ostrane-test
SlurmctldHost=$node(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$socket
StateSaveLocation=$run/state
SlurmdSpoolDir=$run/spool
SlurmctldPidFile=$run/slurmctld.pid
SlurmdPidFile=$run/slurmd.pid
SlurmctldLogFile=$run/log/slurmctld.log
SlurmdLogFile=$run/log/slurmd.log
PlugStackConfig=$run/plugstack.conf
MailProg=/bin/true
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
MpiDefault=none
SchedulerType=sched/builtin
# Jobs start as soon as they may, not in the batches that suit a busy cluster.
SchedulerParameters=batch_sched_delay=0,sched_min_interval=0
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
ReturnToService=2
NodeName=$node NodeAddr=127.0.0.1 CPUs=$(nproc) State=UNKNOWN
PartitionName=test Nodes=ALL Default=YES MaxTime=INFINITE State=UP
# Jobs asking for more than a minute wait here for ever.
PartitionName=short Nodes=ALL MaxTime=1 State=UP
EOF

controller_up() {
    slurm scontrol ping 2>/dev/null | grep -q 'is UP'
}
node_idle() {
    [ "$(slurm sinfo --noheader --nodes="$node" --format=%T 2>/dev/null)" = idle ]
}
start slurmctld env SLURM_CONF="$conf" slurmctld -D -i
wait_for 20 "slurmctld" controller_up || fail "slurmctld did not come up"
start slurmd env SLURM_CONF="$conf" slurmd -D -N "$node"
wait_for 20 "slurmd" node_idle || fail "node $node did not become idle"
echo "cluster up after ${SECONDS}s: node $node, slurmctld on port $ctld_port, slurmd on $slurmd_port"

# Shards that ask for more CPUs than the node has are refused before anything is submitted.
SLURM_CONF="$conf" refused "--threads $(($(nproc) + 1)): no node of partition test has more than \
$(nproc) CPUs" --shards 2 --dir "$tmp/unmade" --batch "$batch" -- --seed 1 \
    --threads $(($(nproc) + 1))
echo "shards asking for more CPUs than any node has are refused"

# ostrane-batch as a troubled cluster runs it, as the job's $FLAKY says: shard 1 killed and shard 2
# given a typo ("failing"), or shard 1 given another seed ("reseeded"). Elsewhere, and for the
# check before submitting, it is ostrane-batch itself.
flaky="$tmp/flaky-batch"
real="$(printf '%q' "$batch")"
cat >"$flaky" <<EOF
#!/usr/bin/env bash
case "\${FLAKY:-}/\${SLURM_ARRAY_TASK_ID:-}" in
    failing/1) kill -KILL \$\$ ;;
    failing/2) exec $real "\$@" --sped 2 ;;
    reseeded/1)
        # Another seed in place of the study's: an option may be given once.
        args=("\$@")
        for i in "\${!args[@]}"; do
            [ "\${args[\$i]}" != --seed ] || args[\$((i + 1))]=99
        done
        exec $real "\${args[@]}"
        ;;
esac
exec $real "\$@"
EOF
chmod +x "$flaky"

# Four studies at once, so that the waits overlap. The folder's space and % try the quoting.
# The one-process run swims on every core, the shards on one each: the outputs must not care.
one_set=(--algorithm directional --speed 1.5 --soak-hours "1,2" --turn-ranges "0,20" --trials 300
    --seed 11)
two_sets=(--algorithm "random,ahead" --soak-hours 1 --turn-ranges "0,20" --trials 200 --seed 3)
study="$tmp/study %x"
mkdir -p "$study"
for name in whole broken refusing stuck; do
    logs+=("$study/$name.out" "$study/$name/shard-0.log" "$study/$name/merge.log")
done
submit_study() {
    local name="$1"
    shift
    SLURM_CONF="$conf" timeout 60 "$submit" --shards 3 --dir "$study/$name" --batch "$flaky" \
        --wait "$@" >"$study/$name.out" 2>&1
}
submit_study whole --output "$study/results.txt" --csv "$study/table.csv" \
    --plot "$study/chart.svg" -- "${one_set[@]}" --threads 1 &
whole=$!
# Two shards fail, so the merge job must never run.
FLAKY=failing submit_study broken --csv "$study/broken.csv" -- "${one_set[@]}" --threads 1 &
broken=$!
# The shards swim, but the merge refuses a partial file of another seed. Their threads are CPUs
# asked of Slurm, as many as the node has, up to two.
threads=$(($(nproc) > 1 ? 2 : 1))
FLAKY=reseeded submit_study refusing --csv "$study/refusing.csv" \
    -- "${two_sets[@]}" --threads="$threads" &
refusing=$!
# Jobs that ask for more time than their partition allows: the wait ends, and they are cancelled.
submit_study stuck --sbatch-args "--partition=short --time=10" -- "${one_set[@]}" --threads 1 &
stuck=$!

(cd "$tmp" && "$batch" "${one_set[@]}" --output one.txt --csv one.csv --plot one.svg --quiet \
    >/dev/null) || fail "the one-process study failed"

status=0
wait "$whole" || status=$?
[ "$status" -eq 0 ] || fail "the sharded study exited $status"
if ! grep -qE '^shards: job [0-9]+, array tasks 0-2' "$study/whole.out" ||
    ! grep -qE '^merge: job [0-9]+, after every shard succeeds' "$study/whole.out"; then
    fail "the job ids were not printed: $(cat "$study/whole.out")"
fi
cmp "$tmp/one.txt" "$study/results.txt" || fail "the results files differ"
cmp "$tmp/one.csv" "$study/table.csv" || fail "the CSV tables differ"
cmp "$tmp/one.svg" "$study/chart.svg" || fail "the charts differ"
echo "three shards on Slurm merged into the one-process outputs (${SECONDS}s)"

status=0
wait "$broken" || status=$?
[ "$status" -eq 1 ] || fail "a study whose shards failed exited $status, not 1"
# The shards that failed, in order, and only those, after the word of the merge.
said="$(sed -n '/merge: job [0-9]* did not run, as shards of job [0-9]* failed:$/,$p' \
    "$study/broken.out" | tail -n +2)"
expected="$(printf '%s\n' \
    "  shard 1: killed by signal 9 (KILL); see $study/broken/shard-1.log" \
    "  shard 2: exited with status 2; see $study/broken/shard-2.log")"
[ "$said" = "$expected" ] ||
    fail "the failed shards were not named in order with their logs: $(cat "$study/broken.out")"
if [ -e "$study/broken/merge.log" ] || [ -e "$study/broken.csv" ]; then
    fail "the merge job ran although its shards failed"
fi
grep -qF -- 'unknown option "--sped"' "$study/broken/shard-2.log" ||
    fail "the shard's log lacks its refusal"
echo "failed and killed shards keep the merge job from running, each named with its log (${SECONDS}s)"

status=0
wait "$refusing" || status=$?
[ "$status" -eq 2 ] || fail "a merge that refuses exited $status through --wait, not 2"
[ ! -e "$study/refusing.csv" ] || fail "the refused merge wrote a table"
grep -qF -- 'come from different studies: their seeds' "$study/refusing/merge.log" ||
    fail "the merge's log lacks its refusal: $(cat "$study/refusing/merge.log")"
shards_job="$(sed -n 's/^shards: job \([0-9]*\),.*/\1/p' "$study/refusing.out")"
slurm scontrol show job "$shards_job" | grep -q "CPUs/Task=$threads " ||
    fail "the shards of --threads=$threads did not get $threads CPUs each"
echo "the merge job's refusal comes back through --wait (${SECONDS}s)"

status=0
wait "$stuck" || status=$?
[ "$status" -eq 1 ] || fail "a wait for jobs that cannot start exited $status, not 1"
grep -qE 'job [0-9]+ cannot start: Slurm holds it for Partition[A-Za-z]+, which no wait ends; both jobs were cancelled$' \
    "$study/stuck.out" ||
    fail "no word of why the jobs cannot start: $(cat "$study/stuck.out")"
for job in $(sed -n 's/^\(shards\|merge\): job \([0-9]*\),.*/\2/p' "$study/stuck.out"); do
    record="$(slurm scontrol --oneliner show job "$job" 2>/dev/null)" || continue
    [[ "$record" == *JobState=CANCELLED* ]] || fail "job $job was left: $record"
done
echo "jobs that Slurm will never start end the wait and are cancelled (${SECONDS}s)"
