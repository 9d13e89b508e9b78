#!/usr/bin/env bash
# Renders a flight range on a Slurm cluster: a job array whose tasks each draw
# one shard of the range, then a job that runs only if every task succeeded
# (afterok) and makes the contact sheet from the frames. Needs a folder all
# nodes share. Change the settings below, or set them in the environment:
#   FRAMES=60 SHARDS=6 cluster/submit-flight.sh
set -euo pipefail

# --- Settings ---------------------------------------------------------------
: "${RENDER:=modeler-render}"            # the renderer on the nodes
: "${WORKDIR:=$PWD}"                     # run folder on the nodes: holds Textures/grass.bmp
: "${OUT:=$WORKDIR/frames/fly%03d.png}"  # one file per frame (.png .bmp .ray .pos); field = fly frame
: "${FIRST:=0}"                          # first fly frame (0 to 188)
: "${FRAMES:=189}"                       # frames in the range (189: the whole flight)
: "${SIZE:=340x296}"                     # picture size
: "${QUALITY:=high}"                     # high | medium | low | poor
: "${POS:=}"                             # a position file for the camera and pose, or empty
: "${EXTRA:=}"                           # more renderer options for every task
: "${SHARDS:=8}"                         # array tasks; each draws FRAMES/SHARDS frames
: "${JOBS:=1}"                           # worker processes per task (give it as many CPUs)
: "${PARTITION:=}"                       # Slurm partition, or empty for the default
: "${TIME:=01:00:00}"                    # time limit per task
: "${SHEET:=$WORKDIR/flight-sheet.png}"  # contact sheet (needs .png/.bmp frames), or empty for none
: "${EVERY:=}"                           # sheet spacing in frames, or empty for at most 20 tiles
: "${LOGS:=$WORKDIR/slurm-logs}"         # job output files
# -----------------------------------------------------------------------------

here="$(cd "$(dirname "$0")" && pwd)"
mkdir -p "$LOGS" "$(dirname "$OUT")"
common=(--chdir="$WORKDIR" --parsable --export=ALL)
[ -n "$PARTITION" ] && common+=(--partition="$PARTITION")
export RENDER WORKDIR OUT FIRST FRAMES SIZE QUALITY POS EXTRA JOBS SHEET EVERY

array=$(sbatch "${common[@]}" --job-name=flight-frames --array=0-$((SHARDS - 1)) \
        --cpus-per-task="$JOBS" --time="$TIME" --output="$LOGS/frames-%A_%a.log" \
        "$here/render-shard.sbatch")
array=${array%%;*}
echo "frames: job array $array ($SHARDS tasks)"

if [ -n "$SHEET" ]; then
  sheet=$(sbatch "${common[@]}" --job-name=flight-sheet --dependency=afterok:"$array" \
          --time=00:10:00 --output="$LOGS/sheet-%j.log" "$here/contact-sheet.sbatch")
  echo "contact sheet: job ${sheet%%;*} (after every task of $array succeeded)"
fi
