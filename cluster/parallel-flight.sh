#!/usr/bin/env bash
# Renders a flight range across hosts without a scheduler: GNU parallel runs
# one shard per job slot over ssh (or here, with HOSTS=":"), then this host
# makes the contact sheet from the frames. The hosts need the renderer and a
# folder they all share (WORKDIR, holding Textures/grass.bmp). Change the
# settings below, or set them in the environment.
set -euo pipefail

# --- Settings ---------------------------------------------------------------
: "${HOSTS:=:}"                          # parallel -S list: "2/node1,2/node2"; ":" is this host
: "${RENDER:=modeler-render}"            # the renderer on the hosts
: "${WORKDIR:=$PWD}"
: "${OUT:=$WORKDIR/frames/fly%03d.png}"  # one file per frame; field = fly frame
: "${FIRST:=0}"
: "${FRAMES:=189}"
: "${SIZE:=340x296}"
: "${QUALITY:=high}"
: "${POS:=}"
: "${EXTRA:=}"                           # more renderer options for every shard
: "${SHARDS:=8}"
: "${SHEET:=$WORKDIR/flight-sheet.png}"  # or empty for none
: "${EVERY:=}"
# -----------------------------------------------------------------------------

mkdir -p "$(dirname "$OUT")"
args=(--fly "$FIRST" --frames "$FRAMES" --size "$SIZE" --quality "$QUALITY" --resume -o "$OUT")
[ -n "$POS" ] && args+=(--pos "$POS")
quoted=$(printf ' %q' "$RENDER" "${args[@]}")
# --retries: a shard lost with its host runs again elsewhere, resuming.
seq 0 $((SHARDS - 1)) | parallel --will-cite --halt now,fail=1 --retries 2 -S "$HOSTS" \
    --workdir "$WORKDIR" "$quoted $EXTRA --shard {}/$SHARDS"

if [ -n "$SHEET" ]; then
  sheet=(--fly "$FIRST" --frames "$FRAMES" --contact-sheet "$SHEET" --from "$OUT")
  [ -n "$EVERY" ] && sheet+=(--every "$EVERY")
  (cd "$WORKDIR" && "$RENDER" "${sheet[@]}")
fi
