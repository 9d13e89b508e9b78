#!/usr/bin/env bash
# The join of a picture traced in bands (submitted by submit-range.sh with
# RAYTRACE=1 and an afterok dependency on the tracing tasks): the parts
# beside OUT assembled into the picture, byte for byte one process's. Fails
# naming a missing or foreign part.
#SBATCH --job-name=picture-join
set -euo pipefail
# shellcheck source=cluster/settings.sh
. "$CLUSTER_DIR/settings.sh"

join_command
echo "$(date -u '+%F %T') join on $(hostname) in $PWD:"
echo " $(printf ' %q' "$RENDER" "${join_args[@]}")"
exec "$RENDER" "${join_args[@]}"
