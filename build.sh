#!/usr/bin/env bash
# Sets up, builds and runs the modeler, or its whole test suite, on Debian 12.
#   ./build.sh run     install what building and running needs, build the
#                      programs (no tests), start the modeler
#   ./build.sh test    install what is missing, build, run every test, then
#                      a session under memcheck, the same tests under the
#                      sanitizers, and the fuzzers
#   ./build.sh memcheck | sanitize | fuzz    only one of those last steps
#   ./build.sh setup   only install what is missing and make the tests' locale
set -euo pipefail
cd "$(dirname "$0")"

# How many compiles, and tests, run at once: one per core this process may
# use (nproc honours taskset), or JOBS=N.
JOB_COUNT="${JOBS:-$(nproc)}"
if ! [[ "$JOB_COUNT" =~ ^[1-9][0-9]*$ ]]; then
  echo "JOBS must be a whole number of at least 1, not '$JOB_COUNT'." >&2
  exit 2
fi

# What building and running the modeler and the batch tools needs.
RUN_PACKAGES=(
  build-essential cmake pkg-config
  libfltk1.3-dev fluid libgl-dev libglu1-mesa-dev libegl-dev libgl1-mesa-dri libegl-mesa0
  libpng-dev libcli11-dev libtinygltf-dev libeigen3-dev
  libavformat-dev libavcodec-dev libavfilter-dev libswscale-dev libavutil-dev
)
# What the tests, benchmarks, sanitizer and fuzz runs need besides.
TEST_PACKAGES=(
  libstb-dev povray
  libgtest-dev libbenchmark-dev
  xvfb xauth xdotool imagemagick x11-utils python3
  desktop-file-utils groff-base man-db
  clang libclang-rt-14-dev valgrind
  slurm-wlm munge strace parallel
  assimp-utils chromium ffmpeg
  ccache
)

# install_packages run|test: the run packages, and for test the rest too.
install_packages() {
  local wanted=("${RUN_PACKAGES[@]}") missing=()
  [ "${1:-test}" = test ] && wanted+=("${TEST_PACKAGES[@]}")
  for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  # Node and npm for the mesh tests' web packages: Debian's, unless a Node
  # with its own npm is already there (such a Node conflicts with Debian's npm).
  if [ "${1:-test}" = test ] && { ! command -v node >/dev/null || ! command -v npm >/dev/null; }; then
    missing+=(nodejs npm)
  fi
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  # sudo resets the environment, so DEBIAN_FRONTEND goes through env; apt's
  # own output stays visible, so a question or a failure is seen.
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
}

# The ray export test checks its numbers under a decimal-comma locale. It is
# generated into the build folder $1 (about 2 s, once), where the test finds
# it through LOCPATH, so nothing outside the repository changes.
ensure_test_locale() {
  local folder="$1/locale"
  [ -d "$folder/de_DE.UTF-8" ] && return 0
  [ -f /usr/share/i18n/locales/de_DE ] && command -v localedef >/dev/null || return 0
  mkdir -p "$folder"
  localedef -i de_DE -f UTF-8 "$folder/de_DE.UTF-8" \
    || echo "Could not generate de_DE.UTF-8; the locale test will be skipped."
}

# The mesh export tests' Node packages (glTF validator, three.js,
# playwright-core), exactly as tests/web/package-lock.json pins them.
install_web_packages() {
  (cd tests/web && npm ci --prefer-offline --no-audit --no-fund >/dev/null)
}

# Compiles go through ccache where it is installed, so compiling the same
# sources with the same flags again (a fresh clone, a removed build folder)
# takes the objects from the cache. base_dir makes this tree's paths
# relative and the compile folder stays out of the hash, so clones in other
# folders share the cache (their debug info may then name the first clone's
# folder); a source whose command line names this tree's path (the tests'
# MODELER_SOURCE_DIR) compiles afresh in each clone.
use_compiler_cache() {
  CACHE_FLAGS=()
  command -v ccache >/dev/null || return 0
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
  CACHE_FLAGS=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
}

build() {
  use_compiler_cache
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMODELER_BUILD_TESTS=ON "${CACHE_FLAGS[@]}" >/dev/null
  cmake --build build -j"$JOB_COUNT"
}

# The programs only: the modeler, the batch renderer and the ray tracer.
build_programs() {
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMODELER_BUILD_TESTS=OFF >/dev/null
  cmake --build build -j"$JOB_COUNT" --target modeler modeler-render modeler-raytrace
}

# Runs a command on a private Xvfb when no display is set. The server picks a
# display number nobody uses (-displayfd), so parallel runs cannot collide the
# way number guessing can, and it is stopped by its process id afterwards.
# -noreset: by default the server resets when its last client leaves, and a
# program connecting during the reset is refused ("Can't open display"), as
# when one test ends its modeler just before another starts one.
with_display() {
  if [ -n "${DISPLAY:-}" ]; then
    "$@"
    return
  fi
  local numberfile status=0 server waited=0
  numberfile="$(mktemp)"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$numberfile" >/dev/null 2>&1 &
  server=$!
  until [ -s "$numberfile" ]; do
    if ! kill -0 "$server" 2>/dev/null || [ "$waited" -ge 300 ]; then
      echo "Could not start Xvfb for the tests." >&2
      rm -f "$numberfile"
      return 1
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
  DISPLAY=":$(head -n 1 "$numberfile")" "$@" || status=$?
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  rm -f "$numberfile"
  return "$status"
}

# ctest in a build folder, under a private X server when no display is set,
# JOB_COUNT tests at once (the few that must run alone say so to ctest).
run_ctest() {
  local dir="$1"
  shift
  with_display ctest --test-dir "$dir" --output-on-failure --parallel "$JOB_COUNT" "$@"
}

# The suite again (unit, headless GL, end to end; all but PLAIN_ONLY_TESTS),
# built by clang with AddressSanitizer and UndefinedBehaviorSanitizer in
# build-asan. Any report fails the run: the sanitizers end the process, and
# every report is also written under build-asan/sanitizer-logs, which must
# stay empty. Leak suppressions (libraries only) are in tests/lsan.supp. The
# leak check does not scan thread-local storage (use_tls=0): this clang's
# LeakSanitizer misreads the dynamic TLS of the GL driver's threads on Debian
# 12's glibc and crashes at exit ("Tracer caught signal 11", a DTLS range
# from 0xe99) in about one run of a shard's OBJ frames in three, a crash of
# the checker, not a leak or a fault of ours.
#
# PLAIN_ONLY_TESTS are left out of the sanitizer run, as they only judge what
# the plain run has already judged by a peer or a package: the glTF
# validator, the browser and Assimp reading our meshes (mesh_export_test
# writes the same files under the sanitizers), POV-Ray's masks of the
# examples (raytrace_examples_test traces them), the install layout and
# launch, build.sh as a plain user, and the include graph. Under the
# sanitizers they took 4 minutes of test time (2 of wall time on two cores).
PLAIN_ONLY_TESTS='^(mesh_tools_.*|install_.*|setup_nonroot|raytrace_pov_agreement|folder_layering|folder_graph_drawn)$'

sanitize() {
  local flags="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
  local logs="$PWD/build-asan/sanitizer-logs"
  use_compiler_cache
  CC=clang CXX=clang++ cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo "${CACHE_FLAGS[@]}" \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags" >/dev/null
  cmake --build build-asan -j"$JOB_COUNT"
  ensure_test_locale build-asan
  rm -rf "$logs"
  mkdir -p "$logs"
  local status=0
  ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_string_checks=1:log_path=$logs/asan" \
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$logs/ubsan" \
  LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0:use_tls=0" \
  LD_PRELOAD="$PWD/build-asan/tests/libkeep_dri_loaded.so" \
    run_ctest build-asan -E "$PLAIN_ONLY_TESTS" || status=$?
  if [ -n "$(ls -A "$logs")" ]; then
    echo "Sanitizer reports:"
    cat "$logs"/*
    status=1
  fi
  return "$status"
}

# libFuzzer on the BMP, position-file, keys-file and ray-scene readers (clang,
# with AddressSanitizer and UBSan), each for FUZZ_SECONDS (default 60) from the seed corpora in
# fuzz/corpus plus what earlier runs found (build-fuzz/corpus-*). Fails on a
# crash, a leak, a sanitizer report, an input slower than 10 s, a block over
# 64 MiB or more than 2 GiB resident; the input is kept in build-fuzz/artifacts.
# The resident limit leaves room for the sanitizer's own memory: its
# quarantine of freed blocks alone grows to 256 MiB, so a reader that never
# holds more than a few megabytes still reaches 512 MiB in a long run; an
# input that makes a reader ask for much is caught by the 64 MiB block limit.
fuzz() {
  local flags="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
  use_compiler_cache
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo "${CACHE_FLAGS[@]}" \
    -DMODELER_BUILD_TESTS=OFF -DMODELER_BUILD_FUZZ=ON \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
  cmake --build build-fuzz -j"$JOB_COUNT" --target fuzz_bmp fuzz_position fuzz_keys fuzz_scene
  mkdir -p build-fuzz/artifacts
  local target
  for target in bmp position keys scene; do
    mkdir -p "build-fuzz/corpus-$target"
    echo "Fuzzing the $target reader for ${FUZZ_SECONDS:-60} s"
    local dict=()
    [ -f "fuzz/$target.dict" ] && dict=(-dict="fuzz/$target.dict")   # the grammar's words
    if ! "./build-fuzz/fuzz/fuzz_$target" "build-fuzz/corpus-$target" "fuzz/corpus/$target" "${dict[@]}" \
        -max_total_time="${FUZZ_SECONDS:-60}" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=64 \
        -print_final_stats=1 -artifact_prefix="build-fuzz/artifacts/$target-" \
        >"build-fuzz/fuzz_$target.log" 2>&1; then
      tail -n 80 "build-fuzz/fuzz_$target.log"
      echo "fuzz_$target failed; the input is kept in build-fuzz/artifacts/"
      return 1
    fi
    grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "build-fuzz/fuzz_$target.log"
  done
}

# One session of the modeler in build/ under valgrind's memcheck, driven on a
# private Xvfb (start, pose, 300 animated frames, the three saves, reopening
# the position file, File > Exit). Fails on an invalid read or write and on a
# block our code allocated and lost; suppressions in tools/memcheck.supp.
memcheck() {
  python3 tools/memcheck_scenario.py --modeler build/modeler --frames 300 --log build/memcheck.log
}

case "${1:-}" in
  run)
    install_packages run
    build_programs
    if [ -z "${DISPLAY:-}" ]; then
      # No windows without a display: draw the start-up scene headless instead.
      mkdir -p out
      if ./build/render/modeler-render -o out/startup.png; then
        echo "No display is set (DISPLAY is empty), so the modeler cannot open its windows; the start-up scene is drawn in out/startup.png instead."
        exit 0
      fi
      echo "No display is set (DISPLAY is empty): the modeler needs one to open its windows."
      exit 1
    fi
    exec ./build/modeler
    ;;
  test)
    install_packages
    ensure_test_locale build
    install_web_packages
    build
    run_ctest build
    memcheck
    sanitize
    fuzz
    ;;
  setup)
    install_packages
    ensure_test_locale build
    ;;
  memcheck)
    install_packages
    build
    memcheck
    ;;
  sanitize)
    install_packages
    sanitize
    ;;
  fuzz)
    install_packages
    fuzz
    ;;
  *)
    echo "usage: $0 run|test|setup|memcheck|sanitize|fuzz" >&2
    exit 2
    ;;
esac
