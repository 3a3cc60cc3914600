#!/bin/bash
# A one-machine Slurm cluster (munge, slurmctld, slurmd; no systemd, all state
# in a scratch folder) runs scripts/slurm/adapt-array.sbatch with 4 tasks over
# a 12-row table; the merged summary must equal one run of the whole table on
# this machine (the seconds column aside).
# Arguments: the staged zembrin-adapt, the source folder. Exit 77: skipped.
set -euo pipefail
adapt=$1
source_dir=$2

for program in munged mungekey slurmctld slurmd sbatch squeue sinfo; do
  if ! command -v "$program" > /dev/null && [ ! -x "/usr/sbin/$program" ]; then
    echo "SKIP: $program is not installed (scripts/install-deps.sh installs Slurm and munge)"
    exit 77
  fi
done
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: the test cluster's daemons run as root"
  exit 77
fi
export PATH="$PATH:/usr/sbin"

R=$(mktemp -d /tmp/zembrin-slurm-XXXXXX)
chmod 0755 "$R"
stop_cluster() {
  local pids=()
  for f in "$R/slurmd.pid" "$R/slurmctld.pid" "$R/munge/munged.pid"; do
    [ -s "$f" ] && pids+=("$(cat "$f")")
  done
  [ ${#pids[@]} -gt 0 ] && kill "${pids[@]}" 2> /dev/null || true
  for _ in $(seq 50); do
    local alive=0
    for p in "${pids[@]}"; do kill -0 "$p" 2> /dev/null && alive=1; done
    [ $alive -eq 0 ] && break
    sleep 0.1
  done
  for p in "${pids[@]}"; do kill -9 "$p" 2> /dev/null || true; done
}
cleanup() {
  local status=$?
  stop_cluster
  if [ $status -ne 0 ]; then
    echo "--- logs of the test cluster ---"
    tail -n 20 "$R"/log/*.log "$R"/work/slurm-*.out 2> /dev/null || true
  fi
  rm -rf "$R"
}
trap cleanup EXIT

mkdir -p "$R/munge" "$R/etc" "$R/state" "$R/spool" "$R/log" "$R/work"
host=$(hostname -s)
node=$(slurmd -C | head -n 1 | sed "s/^NodeName=[^ ]*/NodeName=$host/")
cat > "$R/etc/slurm.conf" << CONF
ClusterName=test
SlurmctldHost=$host(127.0.0.1)
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$R/munge/munge.sock
SlurmctldPort=16817
SlurmdPort=16818
StateSaveLocation=$R/state
SlurmdSpoolDir=$R/spool
SlurmctldPidFile=$R/slurmctld.pid
SlurmdPidFile=$R/slurmd.pid
SlurmctldLogFile=$R/log/slurmctld.log
SlurmdLogFile=$R/log/slurmd.log
MailProg=/bin/true
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
ReturnToService=2
MpiDefault=none
$node NodeAddr=127.0.0.1 State=UNKNOWN
PartitionName=debug Nodes=$host Default=YES MaxTime=INFINITE State=UP
CONF
export SLURM_CONF=$R/etc/slurm.conf

mungekey -c -k "$R/munge/munge.key"
munged -f --socket="$R/munge/munge.sock" --key-file="$R/munge/munge.key" \
  --pid-file="$R/munge/munged.pid" --log-file="$R/munge/munged.log" --seed-file="$R/munge/munged.seed"
slurmctld -i
slurmd -N "$host"
# The controller is named by its address: a machine without a hosts entry for
# localhost still starts the cluster. Each query is bounded, and so is the wait.
ready=""
for _ in $(seq 300); do
  [ "$(timeout 5 sinfo -h -o %T 2> /dev/null)" = "idle" ] && { ready=1; break; }
  sleep 0.1
  [ "$SECONDS" -gt 120 ] && break
done
[ -n "$ready" ] || { echo "the test cluster did not become ready"; exit 1; }

# 12 rows: characters of several heights and volumes, one export converted to
# KORIMO and one missing input.
table=$R/work/people.csv
target=$(dirname "$adapt")/zembrin_data/retarget_model/avatar.xml
export_file=$(ls "$(dirname "$adapt")"/zembrin_data/ramsis_exp/*.exp | head -n 1)
{
  echo "id,input,height,total-volume,weight,convert"
  for i in $(seq 0 9); do echo "p$i,$target,1.$((60 + 3 * i)),1.0$i,$((60 + i)),no"; done
  echo "exported,$export_file,1.80,,80,yes"
  echo "missing,absent.xml,1.70,,,no"
} > "$table"

set +e
"$adapt" --table "$table" --out-dir "$R/one" -j 2 > "$R/log/one.txt" 2>&1
one=$?
set -e
[ $one -eq 1 ] || { echo "the run on this machine ended with $one, not 1"; cat "$R/log/one.txt"; exit 1; }

cd "$R/work"
submitted=$(ZEMBRIN_ADAPT=$adapt bash "$source_dir/scripts/slurm/adapt-array.sbatch" "$table" "$R/cluster" 4 \
  --cpus-per-task=1 --mem-per-cpu=100)
echo "$submitted"
merge=$(echo "$submitted" | sed -n 's/.*merge job \([0-9]*\).*/\1/p')
for _ in $(seq 3000); do
  [ -z "$(squeue -h -j "$merge" 2> /dev/null)" ] && break
  sleep 0.2
done
[ -z "$(squeue -h -j "$merge" 2> /dev/null)" ] || { echo "the merge job did not end"; exit 1; }

for shard in 0 1 2 3; do
  [ -f "$R/cluster/summary-shard-$shard-of-4.csv" ] || { echo "shard $shard wrote no summary"; exit 1; }
done
python3 - "$R/one/summary.csv" "$R/cluster/summary.csv" << 'PY'
import csv, sys
def rows(path):
    with open(path, newline="") as f:
        table = list(csv.reader(f))
    seconds = table[0].index("seconds")
    return [row[:seconds] + row[seconds + 1:] for row in table]
one, cluster = rows(sys.argv[1]), rows(sys.argv[2])
if one != cluster:
    print("the merged summary differs from the single-machine one:")
    print("\n".join(map(str, one)))
    print("---")
    print("\n".join(map(str, cluster)))
    sys.exit(1)
if len(one) != 13 or sum(r[2] == "failed" for r in one[1:]) != 1:
    print("expected 12 rows with one failure:", one)
    sys.exit(1)
print("merged summary of 12 rows equals the single-machine run")
PY
