#!/usr/bin/env bash
# Installs what is missing (the same package list as ./test.sh), builds the
# game optimised without sanitizers under build/play and runs it. Arguments
# go to the program (./play.sh --help lists them).
#
# Windowed when DISPLAY or WAYLAND_DISPLAY is set: an SDL window, vsync'd,
# the default OpenAL device, until the window closes (or --frames have run).
# Headless otherwise or with --headless: SDL's offscreen driver (GLES2
# through EGL on Mesa's llvmpipe), OpenAL's null device, fixed 1/60 s steps
# for --frames (300 by default), then the last frame is written as a PNG
# whose path the program prints.
set -euo pipefail
# Relative paths in the options (--data, --screenshot, --keys, --push) are
# the caller's: the program runs in the caller's folder; the build, here.
CALLER_DIR=$PWD
cd "$(dirname "$0")"
ROOT=$PWD

BUILD_DIR=${BUILD_DIR:-build/play}
case "$BUILD_DIR" in /*) ;; *) BUILD_DIR="$ROOT/$BUILD_DIR" ;; esac
PROGRAM="$BUILD_DIR/wob/app/pinball"

# --help answers at once from a program already built.
for a in "$@"; do
  if { [ "$a" = --help ] || [ "$a" = -h ]; } && [ -x "$PROGRAM" ]; then exec "$PROGRAM" --help; fi
done

# The package check runs when the package list or the installed packages
# changed since it last passed (a stamp of both); configuring, only for a
# new build folder (the build itself configures again when CMake files
# change); the build is a no-op when nothing changed.
source tools/scripts/packages.sh
mkdir -p "$BUILD_DIR"
stamp="$BUILD_DIR/.packages.stamp"
packages_state() { echo "${PACKAGES[*]} $(stat -c %Y /var/lib/dpkg/status 2>/dev/null)"; }
if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$(packages_state)" ]; then
  install_missing_packages "${PACKAGES[@]}"
  packages_state > "$stamp"
fi
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DQE_SANITIZE=OFF -DQE_SANITIZE_THREAD=OFF -DQE_BUILD_TESTS=OFF -DQE_BUILD_BENCH=OFF > "$BUILD_DIR.configure.log" 2>&1 \
    || { cat "$BUILD_DIR.configure.log"; rm -f "$BUILD_DIR/build.ninja"; exit 1; }
fi
cmake --build "$BUILD_DIR" -j "${JOBS:-$(nproc)}" --target pinball | { grep -v -e '^ninja: no work to do' -e 'Re-checking globbed directories' || true; }

args=("$@")
has() {  # option
  local a
  for a in "${args[@]}"; do [ "$a" = "$1" ] && return 0; done
  return 1
}

if has --headless || { [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; }; then
  export SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null LIBGL_ALWAYS_SOFTWARE=1
  has --headless || args+=(--headless)
  has --frames || args+=(--frames 300)
  has --screenshot || args+=(--screenshot "$BUILD_DIR/screenshot.png")
else
  export SDL_VIDEO_X11_FORCE_EGL=1
fi
cd "$CALLER_DIR"
exec "$PROGRAM" "${args[@]}"
