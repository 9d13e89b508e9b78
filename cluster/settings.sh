# shellcheck shell=bash
# Settings and checks shared by submit-range.sh (Slurm) and parallel-range.sh
# (GNU parallel); sourced, not run. Every setting comes from the environment
# or the default here. Relative paths (OUT, SHEET, LOGS, POS, a keys file in
# RANGE, --data in EXTRA) are taken inside WORKDIR, where every task runs.

: "${RENDER:=}"                      # the renderer on the nodes; default: below
: "${WORKDIR:=$PWD}"                 # run folder all nodes share; must exist
: "${RANGE:=--fly 0 --frames 189}"   # the renderer's range options (see usage)
: "${OUT:=frames/frame%04d.png}"     # one file per frame: .png .bmp .ray .pos .glb .gltf .obj
: "${SIZE:=340x296}"                 # picture size (the renderer's default)
: "${QUALITY:=medium}"               # high | medium | low | poor (the renderer's default)
: "${POS:=}"                         # a position file for the start pose and camera, or empty
: "${EXTRA:=}"                       # more renderer options for every task, e.g. --raytrace
: "${SHARDS:=8}"                     # tasks; each draws a contiguous slice of the range
: "${SHEET:=sheet.png}"              # contact sheet from the frames (.png/.bmp frames), or empty
: "${EVERY:=}"                       # sheet spacing in frames, or empty for at most 20 tiles

settings_usage() {
  cat <<USAGE
Settings (environment variables; relative paths are inside WORKDIR):
  RENDER    the renderer the nodes run (default: modeler-render on PATH, else
            this source tree's build/render/modeler-render)
  WORKDIR   run folder every node shares, holding Textures/grass.bmp unless
            EXTRA has --data DIR or --no-texture; it must exist (default: here)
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
  SHEET     contact sheet made from the frames afterwards, or empty (default sheet.png)
  EVERY     contact sheet spacing in frames (default: at most 20 tiles)
RANGE and EXTRA are split at spaces: paths in them cannot hold spaces.
USAGE
}

# Fails the script with a message on standard error.
settings_fail() {
  echo "$(basename "$0"): $*" >&2
  exit 1
}

# A path inside WORKDIR unless it is absolute.
in_workdir() {
  case "$1" in
    /*) printf '%s\n' "$1" ;;
    *) printf '%s\n' "$WORKDIR/$1" ;;
  esac
}

# The value after OPTION among the words of $2 ("" if not there).
option_value() {
  local option="$1" word take=0
  for word in $2; do
    if [ "$take" = 1 ]; then printf '%s\n' "$word"; return; fi
    case "$word" in
      "$option") take=1 ;;
      "$option"=*) printf '%s\n' "${word#*=}"; return ;;
    esac
  done
}

has_word() {
  local word
  for word in $2; do [ "$word" = "$1" ] && return 0; done
  return 1
}

# Checks the settings on this host before anything is submitted, and makes
# every path absolute inside WORKDIR.
check_settings() {
  local here="$1" keys data
  [ -d "$WORKDIR" ] || settings_fail "WORKDIR '$WORKDIR' is not a folder (make it, with Textures/grass.bmp, first)"
  WORKDIR="$(cd "$WORKDIR" && pwd)"
  if [ -z "$RENDER" ]; then
    RENDER="$(command -v modeler-render || true)"
    [ -z "$RENDER" ] && [ -x "$here/../build/render/modeler-render" ] && RENDER="$here/../build/render/modeler-render"
    [ -n "$RENDER" ] || settings_fail "no modeler-render on PATH nor in $here/../build/render: set RENDER"
  fi
  case "$RENDER" in
    */*) RENDER="$(cd "$(dirname "$RENDER")" 2>/dev/null && pwd)/$(basename "$RENDER")" ;;
  esac
  "$RENDER" --version >/dev/null 2>&1 || settings_fail "RENDER '$RENDER' does not run ($RENDER --version failed)"

  OUT="$(in_workdir "$OUT")"
  [ -n "$SHEET" ] && SHEET="$(in_workdir "$SHEET")"
  [ -n "$POS" ] && POS="$(in_workdir "$POS")"
  [ -z "$POS" ] || [ -f "$POS" ] || settings_fail "POS: no position file '$POS'"
  keys="$(option_value --keys "$RANGE")"
  [ -z "$keys" ] || [ -f "$(in_workdir "$keys")" ] || settings_fail "RANGE: no keys file '$(in_workdir "$keys")'"
  data="$(option_value --data "$EXTRA")"
  if [ -n "$data" ]; then
    [ -f "$(in_workdir "$data")/Textures/grass.bmp" ] || settings_fail "EXTRA: --data '$(in_workdir "$data")' holds no Textures/grass.bmp"
  elif ! has_word --no-texture "$EXTRA"; then
    [ -f "$WORKDIR/Textures/grass.bmp" ] \
      || settings_fail "WORKDIR '$WORKDIR' holds no Textures/grass.bmp: copy it there, or give EXTRA=\"--data DIR\""
  fi
  case "$SHARDS" in
    ''|*[!0-9]*|0) settings_fail "SHARDS '$SHARDS' is not a whole number of at least 1" ;;
  esac
  mkdir -p "$(dirname "$OUT")" || settings_fail "cannot make the output folder $(dirname "$OUT")"
  export RENDER WORKDIR RANGE OUT SIZE QUALITY POS EXTRA SHEET EVERY
}

# The words of one shard's command line after the renderer (RANGE and EXTRA
# split at spaces), in the array `shard_args`.
shard_command() {
  # shellcheck disable=SC2206  # RANGE and EXTRA hold several options
  shard_args=($RANGE --size "$SIZE" --quality "$QUALITY" --resume -o "$OUT")
  [ -n "$POS" ] && shard_args+=(--pos "$POS")
  # shellcheck disable=SC2206
  shard_args+=($EXTRA)
}

# The contact sheet's command line after the renderer, in `sheet_args`.
sheet_command() {
  # shellcheck disable=SC2206
  sheet_args=($RANGE --contact-sheet "$SHEET" --from "$OUT")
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
