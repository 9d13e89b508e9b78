#!/usr/bin/env bash
# One task of the frame job array (submitted by submit-range.sh, whose
# checked settings arrive in the environment): draws shard
# SLURM_ARRAY_TASK_ID of SLURM_ARRAY_TASK_COUNT of the range. --resume makes
# a requeued or rerun task finish what a killed one started. The log gets
# the command, then the renderer's progress lines.
#SBATCH --job-name=range-frames
set -euo pipefail

# shellcheck disable=SC2206  # RANGE and EXTRA hold several options
args=($RANGE --size "$SIZE" --quality "$QUALITY" --jobs "$JOBS"
      --shard "$SLURM_ARRAY_TASK_ID/$SLURM_ARRAY_TASK_COUNT" --resume -o "$OUT")
[ -n "${POS:-}" ] && args+=(--pos "$POS")
# shellcheck disable=SC2206
args+=(${EXTRA:-})
echo "$(date -u '+%F %T') shard $SLURM_ARRAY_TASK_ID/$SLURM_ARRAY_TASK_COUNT on $(hostname) in $PWD:"
echo "  $RENDER ${args[*]}"
exec "$RENDER" "${args[@]}"
