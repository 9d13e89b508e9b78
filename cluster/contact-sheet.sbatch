#!/usr/bin/env bash
# The contact sheet of a finished frame array (submitted by submit-flight.sh
# with an afterok dependency): made from the frames on disk, the same
# picture one run of the whole range writes. Fails naming any missing frame.
#SBATCH --job-name=flight-sheet
set -euo pipefail

args=(--fly "$FIRST" --frames "$FRAMES" --contact-sheet "$SHEET" --from "$OUT")
[ -n "${EVERY:-}" ] && args+=(--every "$EVERY")
exec "$RENDER" "${args[@]}"
