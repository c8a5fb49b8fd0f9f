#!/usr/bin/env bash
# Installs what is missing, builds the test build (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every test through CTest.
set -euo pipefail
cd "$(dirname "$0")"

# Debian packages the build and the tests need.
PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libssl-dev liblua5.4-dev libcurl4-openssl-dev
  libbullet-dev libsquish-dev libstb-dev
  libsdl2-dev libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri libpng-dev
  libsndfile1-dev libglm-dev
  libopenal-dev libopenal1 libopenal-data
)

source tools/scripts/packages.sh
install_missing_packages "${PACKAGES[@]}"

BUILD_DIR=${BUILD_DIR:-build/test}
JOBS=${JOBS:-$(nproc)}
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}

cmake -S . -B "$BUILD_DIR" -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
  -DCMAKE_C_FLAGS_DEBUG="-O1 -g" \
  -DQE_SANITIZE=ON -DQE_BUILD_TESTS=ON -DQE_BUILD_BENCH=ON
cmake --build "$BUILD_DIR" -j "$JOBS"

# ThreadSanitizer cannot share a build with AddressSanitizer: the tests of
# the stage switcher, the uploader, the sound manager's wave table (waves
# added on the loader thread while the main thread plays) and split play (the
# second table's physics on a worker), the code with a thread of its own, run
# once more in a build of their own.
TSAN_DIR=${TSAN_DIR:-build/tsan}
cmake -S . -B "$TSAN_DIR" -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
  -DCMAKE_C_FLAGS_DEBUG="-O1 -g" \
  -DQE_SANITIZE_THREAD=ON -DQE_BUILD_TESTS=ON -DQE_BUILD_BENCH=OFF
cmake --build "$TSAN_DIR" -j "$JOBS" --target qe_graphics_tests wob_shell_tests wob_table_tests
tsan_run() {  # program, filter, TSAN_OPTIONS
  echo "ThreadSanitizer: $1 $2 (log in $TSAN_DIR/tsan.log)"
  if ! TSAN_OPTIONS="$3" QE_TEST_DATA="$PWD/data" "$TSAN_DIR/tests/$1" --gtest_filter="$2" \
    > "$TSAN_DIR/tsan.log" 2>&1; then
    cat "$TSAN_DIR/tsan.log"
    exit 1
  fi
}
tsan_run qe_graphics_tests 'FlowManager*:UploadRepository*:LoadEventsUploader*' \
  "${TSAN_OPTIONS:-halt_on_error=1}"
tsan_run wob_shell_tests 'SoundManagerTest.ThreadsAddWavesWhilePlaying' \
  "${TSAN_OPTIONS:-halt_on_error=1}"
tsan_run wob_table_tests 'SplitPlay*' \
  "${TSAN_OPTIONS:-halt_on_error=1}"

# Last, so CTest's summary closes the output.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$BUILD_DIR" -j "$JOBS" --output-on-failure --timeout 600 "$@"
