#!/usr/bin/env bash
# One task of the frame job array (submitted by submit-range.sh, whose
# checked settings arrive in the environment): draws shard
# SLURM_ARRAY_TASK_ID of SLURM_ARRAY_TASK_COUNT of the range. --resume makes
# a requeued or rerun task finish what a killed one started. The log gets
# the command, then the renderer's progress lines.
#SBATCH --job-name=range-frames
set -euo pipefail
# shellcheck source=cluster/settings.sh
. "$CLUSTER_DIR/settings.sh"

shard_command
shard_args+=(--shard "$SLURM_ARRAY_TASK_ID/$SLURM_ARRAY_TASK_COUNT")
echo "$(date -u '+%F %T') shard $SLURM_ARRAY_TASK_ID/$SLURM_ARRAY_TASK_COUNT on $(hostname) in $PWD:"
echo " $(printf ' %q' "$RENDER" "${shard_args[@]}")"
exec "$RENDER" "${shard_args[@]}"
