#!/usr/bin/env bash
# Sets up, builds and runs the modeler, or its whole test suite, on Debian 12.
#   ./build.sh run     install what is missing, build, start the modeler
#   ./build.sh test    install what is missing, build, run every test
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(
  build-essential cmake pkg-config
  libfltk1.3-dev libgl-dev libglu1-mesa-dev libegl-dev libgl1-mesa-dri libegl-mesa0
  libpng-dev libcli11-dev libstb-dev
  libgtest-dev libbenchmark-dev
  xvfb xauth xdotool imagemagick x11-utils python3
  desktop-file-utils groff-base
)

install_packages() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
}

# The ray export test checks its numbers under a decimal-comma locale; make
# one from the installed locale sources if the system has none (about 2 s).
ensure_test_locale() {
  locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$' && return 0
  [ -f /usr/share/i18n/locales/de_DE ] && command -v localedef >/dev/null || return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo localedef -i de_DE -f UTF-8 de_DE.UTF-8 || echo "Could not generate de_DE.UTF-8; the locale test will be skipped."
}

build() {
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build -j"$(nproc)"
}

case "${1:-}" in
  run)
    install_packages
    build
    if [ -z "${DISPLAY:-}" ]; then
      # No windows without a display: draw the start-up scene headless instead.
      mkdir -p out
      if ./build/headless/modeler-render -o out/startup.png; then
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
    ensure_test_locale
    build
    if [ -z "${DISPLAY:-}" ]; then
      exec xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir build --output-on-failure
    fi
    exec ctest --test-dir build --output-on-failure
    ;;
  *)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
