#!/usr/bin/env bash
# One task of the frame job array (submitted by submit-flight.sh, whose
# settings arrive in the environment): draws shard
# SLURM_ARRAY_TASK_ID of SLURM_ARRAY_TASK_COUNT of the range. --resume makes
# a requeued or rerun task finish what a killed one started.
#SBATCH --job-name=flight-frames
set -euo pipefail

args=(--fly "$FIRST" --frames "$FRAMES" --size "$SIZE" --quality "$QUALITY" --jobs "$JOBS"
      --shard "$SLURM_ARRAY_TASK_ID/$SLURM_ARRAY_TASK_COUNT" --resume -o "$OUT")
[ -n "${POS:-}" ] && args+=(--pos "$POS")
# shellcheck disable=SC2086  # EXTRA holds several options
exec "$RENDER" "${args[@]}" ${EXTRA:-}
