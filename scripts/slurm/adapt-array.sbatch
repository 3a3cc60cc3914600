#!/bin/bash
# Adapts a table of figures as a Slurm array job: every task adapts one shard
# of the rows (zembrin-adapt reads SLURM_ARRAY_TASK_ID and
# SLURM_ARRAY_TASK_COUNT), and a job that waits for all of them joins the
# shard summaries into OUT_DIR/summary.csv.
#
# Submit (from a login node, not through sbatch):
#   bash adapt-array.sbatch TABLE.csv OUT_DIR [TASKS] [more sbatch options...]
# TASKS defaults to 4. zembrin-adapt is taken from $ZEMBRIN_ADAPT, else from
# PATH; the folders must be shared by the nodes. Each task writes its log to
# slurm-JOB_TASK.out in the folder you submit from.
#SBATCH --job-name=zembrin-adapt
#SBATCH --array=0-3
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=2
#SBATCH --mem-per-cpu=1G
#SBATCH --time=04:00:00
#SBATCH --output=slurm-%A_%a.out
set -euo pipefail

adapt=${ZEMBRIN_ADAPT:-zembrin-adapt}

if [ -z "${SLURM_ARRAY_TASK_ID:-}" ]; then
  if [ $# -lt 2 ]; then
    sed -n '2,12p' "$0" >&2
    exit 2
  fi
  table=$1 out=$2 tasks=${3:-4}
  shift $(($# < 3 ? $# : 3))
  mkdir -p "$out"
  array=$(sbatch --parsable --array="0-$((tasks - 1))" "$@" "$0" "$table" "$out")
  # afterany: the merge also runs when some rows (and so their tasks) failed,
  # and reports them.
  merge=$(sbatch --parsable --dependency="afterany:${array%%;*}" --job-name=zembrin-adapt-merge \
    --ntasks=1 --cpus-per-task=1 --output="slurm-%j-merge.out" \
    --wrap="$(printf '%q --merge %q' "$adapt" "$out")")
  echo "array job ${array%%;*}, merge job ${merge%%;*}"
  exit 0
fi

exec "$adapt" --table "$1" --out-dir "$2" -j "${SLURM_CPUS_PER_TASK:-1}"
