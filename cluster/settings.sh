# shellcheck shell=bash
# Settings and checks shared by submit-range.sh (Slurm) and parallel-range.sh
# (GNU parallel); sourced, not run. Every setting comes from the environment
# or the default here. Relative paths (OUT, SHEET, LOGS, POS, a keys file in
# RANGE, --data in EXTRA) are taken inside WORKDIR, where every task runs.

: "${RENDER:=}"                      # the renderer on the nodes; default: below
: "${WORKDIR:=$PWD}"                 # run folder all nodes share; must exist
: "${RANGE=--fly 0 --frames 189}"    # the renderer's range options (see usage); empty with RAYTRACE=1
: "${RAYTRACE=}"                     # 1, with RANGE empty: one ray traced picture split into SHARDS bands
: "${OUT:=frames/frame%04d.png}"     # one file per frame: .png .bmp .ray .pos .glb .gltf .obj
: "${SIZE:=340x296}"                 # picture size (the renderer's default)
: "${QUALITY:=medium}"               # high | medium | low | poor (the renderer's default)
: "${POS:=}"                         # a position file for the start pose and camera, or empty
: "${EXTRA:=}"                       # more renderer options for every task, e.g. --raytrace
: "${SHARDS:=8}"                     # tasks; each draws a contiguous slice of the range
: "${SHEET=sheet.png}"               # contact sheet from the frames (.png/.bmp frames), or empty
: "${EVERY=}"                       # sheet spacing in frames, or empty for at most 20 tiles
: "${JOBS:=1}"                       # worker processes per shard

settings_usage() {
  cat <<USAGE
Settings (environment variables; relative paths are inside WORKDIR):
  RENDER    the renderer the nodes run (default: modeler-render on PATH, else
            this source tree's build/render/modeler-render)
  WORKDIR   run folder every node shares, where the tasks run; it must exist
            (default: here). The renderer looks for Textures/grass.bmp there,
            then in its installed data folder, unless EXTRA has --data DIR
  RANGE     the range, as the renderer takes it (default "--fly 0 --frames 189"):
              "--fly FIRST --frames COUNT"       the flight
              "--walk FIRST --frames COUNT"      the walk
              "--keys FILE [--frames COUNT]"     keyframes (FILE inside WORKDIR)
              "--turntable COUNT [--walk N]"     the camera once round
  OUT       output pattern, one file per frame (default frames/frame%04d.png)
  SIZE      picture size (default 340x296)     QUALITY  high|medium|low|poor (default medium)
  POS       position file for the start pose, or empty
  EXTRA     more renderer options for every task, e.g. "--raytrace --samples 2"
  SHARDS    tasks the range is split into (default 8)
  RAYTRACE  1 with RANGE="" and OUT a .png or .bmp: one ray traced picture,
            each task tracing every SHARDS-th band of its rows, then a join
            (SHEET is not used; EXTRA may add --samples N)
  JOBS      worker processes per task (default 1)
  SHEET     contact sheet made from the frames afterwards, or empty (default sheet.png)
  EVERY     contact sheet spacing in frames (default: at most 20 tiles)
RANGE and EXTRA are split at spaces (never globbed): paths in them cannot
hold spaces. Every setting is checked by the renderer's --check before any
folder is made or any task started.
USAGE
}

# Fails the script with a message on standard error: exit status $1 (2 for
# a usage error, 1 for a missing input or a failure).
settings_fail() {
  local status="$1"
  shift
  echo "$(basename "$0"): $*" >&2
  exit "$status"
}

# A path inside WORKDIR unless it is absolute.
in_workdir() {
  case "$1" in
    /*) printf '%s\n' "$1" ;;
    *) printf '%s\n' "$WORKDIR/$1" ;;
  esac
}

# The words of $2 in the array named $1, split at blanks and never globbed
# (a '*' in RANGE or EXTRA reaches the renderer as it was written).
split_words() {
  read -r -a "$1" <<<"$2"
}

# Finds the renderer (RENDER, else modeler-render on PATH, else this source
# tree's build) and makes it an absolute path that runs.
find_renderer() {
  local here="$1"
  if [ -z "$RENDER" ]; then
    RENDER="$(command -v modeler-render || true)"
    [ -z "$RENDER" ] && [ -x "$here/../build/render/modeler-render" ] && RENDER="$here/../build/render/modeler-render"
    [ -n "$RENDER" ] || settings_fail 1 "no modeler-render on PATH nor in $here/../build/render: set RENDER"
  fi
  case "$RENDER" in
    */*)
      [ -f "$RENDER" ] && [ -x "$RENDER" ] || settings_fail 1 "RENDER '$RENDER' is not an executable file"
      RENDER="$(cd "$(dirname "$RENDER")" && pwd)/$(basename "$RENDER")" ;;
  esac
  "$RENDER" --version >/dev/null 2>&1 || settings_fail 1 "RENDER '$RENDER' does not run ($RENDER --version failed)"
}

# Runs the renderer's own check of a command line (the words after "--")
# inside WORKDIR, where the tasks run, so that its messages name the paths
# as they were given. Shows its line; on a refusal exits with its status.
renderer_check() {
  local what="$1" output status=0
  shift
  output="$(cd "$WORKDIR" && "$RENDER" --check "$@" 2>&1)" || status=$?
  if [ "$status" -ne 0 ]; then
    [ -n "$output" ] && printf '%s\n' "$output" >&2
    echo "$(basename "$0"): the $what was refused by $RENDER --check: nothing was started" >&2
    exit "$status"
  fi
  printf '%s\n' "$output"
}

# Checks the settings on this host before anything is made or started: the
# scripts' own (WORKDIR, the renderer, SHARDS, JOBS), then every renderer
# option, input and range through the renderer's --check of the first
# shard's command and of the contact sheet's. Then makes the paths absolute
# inside WORKDIR and the output folders.
check_settings() {
  local here="$1"
  [ -d "$WORKDIR" ] || settings_fail 1 "WORKDIR '$WORKDIR' is not a folder (make it, with Textures/grass.bmp, first)"
  WORKDIR="$(cd "$WORKDIR" && pwd)"
  find_renderer "$here"
  # Decimal, as the renderer reads them: to the shell's arithmetic a leading
  # zero would make SHARDS=010 eight tasks of a range split into ten.
  case "$SHARDS" in
    ''|*[!0-9]*|?????????*) settings_fail 2 "SHARDS '$SHARDS' is not a whole number of at least 1" ;;
  esac
  case "$JOBS" in
    ''|*[!0-9]*|?????????*) settings_fail 2 "JOBS '$JOBS' is not a whole number of at least 1" ;;
  esac
  local given="$SHARDS"
  SHARDS=$((10#$SHARDS))
  [ "$SHARDS" -ge 1 ] || settings_fail 2 "SHARDS '$given' is not a whole number of at least 1"
  given="$JOBS"
  JOBS=$((10#$JOBS))
  [ "$JOBS" -ge 1 ] || settings_fail 2 "JOBS '$given' is not a whole number of at least 1"
  if picture_mode; then
    [ -z "$RANGE" ] || settings_fail 2 "RAYTRACE=1 splits one picture into bands: leave RANGE empty (a range is split by frames; add --raytrace to EXTRA to ray trace them)"
  elif [ -z "$RANGE" ]; then
    settings_fail 2 "RANGE is empty: give a range, or RAYTRACE=1 for one ray traced picture"
  fi
  shard_command
  renderer_check "frames' command" "${shard_args[@]}" --shard "0/$SHARDS"
  if ! picture_mode && [ -n "$SHEET" ]; then
    sheet_command
    renderer_check "contact sheet's command" "${sheet_args[@]}"
  fi

  OUT="$(in_workdir "$OUT")"
  [ -n "$SHEET" ] && SHEET="$(in_workdir "$SHEET")"
  [ -n "$POS" ] && POS="$(in_workdir "$POS")"
  mkdir -p "$(dirname "$OUT")" || settings_fail 1 "cannot make the output folder $(dirname "$OUT")"
  if ! picture_mode && [ -n "$SHEET" ]; then
    mkdir -p "$(dirname "$SHEET")" || settings_fail 1 "cannot make the contact sheet's folder $(dirname "$SHEET")"
  fi
  export RENDER WORKDIR RANGE RAYTRACE OUT SIZE QUALITY POS EXTRA SHARDS JOBS SHEET EVERY
}

# One ray traced picture in bands (RAYTRACE=1), rather than a range of frames.
picture_mode() {
  [ "$RAYTRACE" = 1 ]
}

# The words of one shard's command line after the renderer, but for its
# --shard, in the array `shard_args`. The one place this command is built:
# the scripts check it, parallel runs it, render-shard.sbatch runs it.
shard_command() {
  local range extra
  split_words range "$RANGE"
  split_words extra "$EXTRA"
  if picture_mode; then
    shard_args=(--raytrace --size "$SIZE" --quality "$QUALITY" -o "$OUT")
  else
    shard_args=("${range[@]}" --size "$SIZE" --quality "$QUALITY" --jobs "$JOBS" --resume -o "$OUT")
  fi
  [ -n "$POS" ] && shard_args+=(--pos "$POS")
  shard_args+=("${extra[@]}")
}

# The join of a picture's parts after the renderer, in `join_args` (run by
# parallel-range.sh and join-picture.sbatch).
join_command() {
  join_args=(--join -o "$OUT")
}

# The contact sheet's command line after the renderer, in `sheet_args`
# (checked by the scripts, run by parallel-range.sh and contact-sheet.sbatch).
sheet_command() {
  local range
  split_words range "$RANGE"
  sheet_args=("${range[@]}" --contact-sheet "$SHEET" --from "$OUT")
  [ -n "$EVERY" ] && sheet_args+=(--every "$EVERY")
  return 0
}

# The scripts take no arguments but --help (-h), which prints the calling
# script's usage() and submits nothing; anything else is a usage error.
answer_arguments() {
  case "${1:-}" in
    -h|--help) usage; exit 0 ;;
    "") ;;
    *) echo "$(basename "$0"): unexpected argument '$1'; the settings are environment variables (see --help)" >&2
       exit 2 ;;
  esac
}
