#!/usr/bin/env bash
# Renders a range across hosts without a scheduler: GNU parallel runs one
# shard per job slot over ssh (or here, with HOSTS=":"), retrying a shard
# whose host failed, then this host makes the contact sheet from the frames.
# The hosts need the renderer and WORKDIR, a folder they all share.
# Settings come from the environment: cluster/parallel-range.sh --help
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=cluster/settings.sh
. "$here/settings.sh"
: "${HOSTS:=:}"   # parallel -S list: "4/node1,4/node2"; ":" is this host

usage() {
  cat <<USAGE
Usage: [SETTING=VALUE ...] $(basename "$0") [-h|--help]

Renders a range of modeler-render frames as SHARDS shards through GNU
parallel on HOSTS (each shard runs --shard K/SHARDS --resume, and is retried
elsewhere if its host fails), then makes the contact sheet here (or, with RAYTRACE=1 and RANGE empty, traces
one picture in bands and joins it here). Checks the
settings and the renderer before starting anything.

$(settings_usage)
  HOSTS     GNU parallel's -S list, e.g. "4/node1,4/node2"; ":" is this host (default)

Example:
  HOSTS=4/node1,4/node2 WORKDIR=/shared/vorlan RANGE="--keys anim/wave.keys" $(basename "$0")
USAGE
}

answer_arguments "$@"

check_settings "$here"
shard_command
quoted=$(printf ' %q' "$RENDER" "${shard_args[@]}")
echo "$(date -u '+%F %T') $SHARDS shards on $HOSTS in $WORKDIR:$quoted --shard K/$SHARDS"
# --retries: a shard lost with its host runs again elsewhere, resuming.
# --tag: each progress line in this log says which shard wrote it.
seq 0 $((SHARDS - 1)) | parallel --will-cite --halt now,fail=1 --retries 2 --tag --line-buffer -S "$HOSTS" \
    --workdir "$WORKDIR" "$quoted --shard {}/$SHARDS"

if picture_mode; then
  join_command
  echo "$(date -u '+%F %T') join: $OUT"
  (cd "$WORKDIR" && "$RENDER" "${join_args[@]}")
elif [ -n "$SHEET" ]; then
  sheet_command
  echo "$(date -u '+%F %T') contact sheet: $SHEET"
  (cd "$WORKDIR" && "$RENDER" "${sheet_args[@]}")
fi
