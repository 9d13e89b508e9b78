#!/usr/bin/env bash
# make_grass takes options as options: --help prints usage (status 0), an
# unknown option or a second name prints usage (status 2), and neither writes
# a file; a plain run regenerates the committed texture byte for byte.
#   make_grass_test.sh MAKE_GRASS SOURCE
set -euo pipefail
make_grass="${1:?make_grass}" source="${2:?source folder}"
work="$(mktemp -d /tmp/make-grass-test-XXXXXX)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# arguments | status | text the output must hold
cases=(
  "--help|0|usage: make_grass"
  "-h|0|usage: make_grass"
  "--bogus|2|unknown option '--bogus'"
  "-o out.bmp|2|unknown option '-o'"
  "a.bmp b.bmp|2|one output file at most"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r args want text <<<"$entry"
  mkdir "$work/run"
  status=0
  # shellcheck disable=SC2086  # the arguments are split on purpose
  (cd "$work/run" && "$make_grass" $args >"$work/out.txt" 2>&1) || status=$?
  [ "$status" -eq "$want" ] || fail "make_grass $args: status $status, expected $want"
  grep -qF -- "$text" "$work/out.txt" || fail "make_grass $args said: $(cat "$work/out.txt")"
  [ -z "$(ls -A "$work/run")" ] || fail "make_grass $args wrote: $(ls -A "$work/run")"
  rm -rf "$work/run"
done

# "--" lets a name start with '-'; the picture is the committed one.
(cd "$work" && "$make_grass" -- -grass.bmp) || fail "make_grass -- -grass.bmp failed"
cmp -s "$work/-grass.bmp" "$source/Textures/grass.bmp" || fail "the texture differs from Textures/grass.bmp"
echo "make_grass: all cases passed"
