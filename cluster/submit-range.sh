#!/usr/bin/env bash
# Renders a range on a Slurm cluster: a job array whose tasks each draw one
# shard of the range (render-shard.sbatch), then a job that makes the contact
# sheet from the frames (contact-sheet.sbatch). The sheet job runs only if
# every task succeeded (afterok); a failed task cancels it
# (--kill-on-invalid-dep=yes) instead of leaving it pending for ever.
# Settings come from the environment: cluster/submit-range.sh --help
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=cluster/settings.sh
. "$here/settings.sh"
: "${PARTITION:=}"    # Slurm partition, or empty for the default
: "${TIME:=01:00:00}" # time limit per task
: "${LOGS:=logs}"     # the jobs' output files (progress lines included)

usage() {
  cat <<USAGE
Usage: [SETTING=VALUE ...] $(basename "$0") [-h|--help]

Submits a range of modeler-render frames to Slurm as a job array of SHARDS
tasks (each runs --shard K/SHARDS --resume, so a rerun task finishes what a
killed one started) and a contact-sheet job that runs after every task
succeeded; or, with RAYTRACE=1 and RANGE empty, one ray traced picture whose
tasks each trace a share of its bands, and a job joining the parts. Checks
the settings and the renderer before submitting anything.

$(settings_usage)
  (each task gets JOBS CPUs: --cpus-per-task)
  PARTITION Slurm partition (default: the cluster's default)
  TIME      time limit per task (default 01:00:00)
  LOGS      folder of the jobs' logs (default logs)

Examples:
  WORKDIR=/shared/vorlan SHARDS=16 $(basename "$0")
  WORKDIR=/shared/vorlan RANGE="--keys anim/wave.keys" OUT=wave/f%03d.png $(basename "$0")
  WORKDIR=/shared/vorlan RANGE="--turntable 72 --walk 45" EXTRA="--raytrace" $(basename "$0")
  WORKDIR=/shared/vorlan RANGE= RAYTRACE=1 SIZE=7680x4320 OUT=big.png $(basename "$0")
USAGE
}

answer_arguments "$@"

check_settings "$here"
LOGS="$(in_workdir "$LOGS")"
mkdir -p "$LOGS" || settings_fail 1 "cannot make the log folder $LOGS"
# The jobs build their commands with settings.sh's functions, from here.
CLUSTER_DIR="$here"
export CLUSTER_DIR

common=(--chdir="$WORKDIR" --parsable --export=ALL)
[ -n "$PARTITION" ] && common+=(--partition="$PARTITION")

array=$(sbatch "${common[@]}" --job-name=range-frames --array=0-$((SHARDS - 1)) \
        --cpus-per-task="$JOBS" --time="$TIME" --output="$LOGS/frames-%A_%a.log" \
        "$here/render-shard.sbatch")
array=${array%%;*}
echo "frames: job array $array ($SHARDS tasks), logs in $LOGS"

if picture_mode; then
  join=$(sbatch "${common[@]}" --job-name=picture-join --dependency=afterok:"$array" --kill-on-invalid-dep=yes \
         --time=00:10:00 --output="$LOGS/join-%j.log" "$here/join-picture.sbatch")
  echo "join: job ${join%%;*} (runs after every task of $array succeeded; cancelled if one fails)"
elif [ -n "$SHEET" ]; then
  sheet=$(sbatch "${common[@]}" --job-name=range-sheet --dependency=afterok:"$array" --kill-on-invalid-dep=yes \
          --time=00:10:00 --output="$LOGS/sheet-%j.log" "$here/contact-sheet.sbatch")
  echo "contact sheet: job ${sheet%%;*} (runs after every task of $array succeeded; cancelled if one fails)"
fi
