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
cd "$(dirname "$0")"

source tools/scripts/packages.sh
install_missing_packages "${PACKAGES[@]}"

BUILD_DIR=${BUILD_DIR:-build/play}
mkdir -p "$BUILD_DIR"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DQE_SANITIZE=OFF -DQE_SANITIZE_THREAD=OFF -DQE_BUILD_TESTS=OFF -DQE_BUILD_BENCH=OFF > "$BUILD_DIR.configure.log" 2>&1 \
  || { cat "$BUILD_DIR.configure.log"; exit 1; }
cmake --build "$BUILD_DIR" -j "${JOBS:-$(nproc)}" --target pinball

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
  has --screenshot || args+=(--screenshot "$PWD/$BUILD_DIR/screenshot.png")
else
  export SDL_VIDEO_X11_FORCE_EGL=1
fi
exec "$BUILD_DIR/wob/app/pinball" "${args[@]}"
