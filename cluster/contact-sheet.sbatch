#!/usr/bin/env bash
# The contact sheet of a finished frame array (submitted by submit-range.sh
# with an afterok dependency): made from the frames on disk, the same
# picture one run of the whole range writes. Fails naming any missing frame.
#SBATCH --job-name=range-sheet
set -euo pipefail
# shellcheck source=cluster/settings.sh
. "$CLUSTER_DIR/settings.sh"

sheet_command
echo "$(date -u '+%F %T') contact sheet on $(hostname) in $PWD:"
echo " $(printf ' %q' "$RENDER" "${sheet_args[@]}")"
exec "$RENDER" "${sheet_args[@]}"
