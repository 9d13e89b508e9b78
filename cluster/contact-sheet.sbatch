#!/usr/bin/env bash
# The contact sheet of a finished frame array (submitted by submit-range.sh
# with an afterok dependency): made from the frames on disk, the same
# picture one run of the whole range writes. Fails naming any missing frame.
#SBATCH --job-name=range-sheet
set -euo pipefail

# shellcheck disable=SC2206  # RANGE holds several options
args=($RANGE --contact-sheet "$SHEET" --from "$OUT")
[ -n "${EVERY:-}" ] && args+=(--every "$EVERY")
echo "$(date -u '+%F %T') contact sheet on $(hostname) in $PWD:"
echo "  $RENDER ${args[*]}"
exec "$RENDER" "${args[@]}"
