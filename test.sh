#!/usr/bin/env bash
# Installs what is missing, builds the test build (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every test through CTest.
set -euo pipefail
cd "$(dirname "$0")"

# The Debian packages (one list for every script) live in packages.sh.
source tools/scripts/packages.sh
install_missing_packages "${PACKAGES[@]}"

# -g1: line tables only, enough for the sanitizers' reports and a quarter
# less compile time than -g; configure a build of your own with -g for a
# debugger session.
BUILD_DIR=${BUILD_DIR:-build/test}
JOBS=${JOBS:-$(nproc)}
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}

# The benchmark programs build optimised with ./bench.sh; QE_TEST_BENCH=1
# builds them here too and runs each once, briefly, under the sanitizers
# (their smoke runs): a sixth of a cold run, kept out of the default one.
cmake -S . -B "$BUILD_DIR" -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
  -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" \
  -DQE_SANITIZE=ON -DQE_BUILD_TESTS=ON -DQE_BUILD_BENCH=$([ "${QE_TEST_BENCH:-0}" = 1 ] && echo ON || echo OFF)
cmake --build "$BUILD_DIR" -j "$JOBS"

# ThreadSanitizer cannot share a build with AddressSanitizer: the tests of
# the stage switcher, the uploader, the sound manager's wave table (waves
# added on the loader thread while the main thread plays), the job queues and
# the saves on the file worker (the profile's among them), HTTP requests over
# loopback peers, split play (the second table's physics on a worker) and the
# menus' configuration cache and script VM (used by the loader thread and the
# main thread), the code with a thread of its own, run
# once more in a build of their own, from small programs of only those tests
# (qe_thread_test in tests/CMakeLists.txt). Unoptimised: its short runs
# take seconds longer, its compile a minute of CPU less.
TSAN_DIR=${TSAN_DIR:-build/tsan}
cmake -S . -B "$TSAN_DIR" -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-O0 -g1" \
  -DCMAKE_C_FLAGS_DEBUG="-O0 -g1" \
  -DQE_SANITIZE_THREAD=ON -DQE_BUILD_TESTS=ON -DQE_BUILD_BENCH=OFF
cmake --build "$TSAN_DIR" -j "$JOBS" --target qe_graphics_thread_tests wob_shell_thread_tests \
  wob_table_thread_tests wob_menus_thread_tests
tsan_run() {  # program, filter, TSAN_OPTIONS
  echo "ThreadSanitizer: $1 $2 (log in $TSAN_DIR/tsan.log)"
  if ! TSAN_OPTIONS="$3" QE_TEST_DATA="$PWD/data" "$TSAN_DIR/tests/$1" --gtest_filter="$2" \
    > "$TSAN_DIR/tsan.log" 2>&1; then
    cat "$TSAN_DIR/tsan.log"
    exit 1
  fi
}
tsan_run qe_graphics_thread_tests 'FlowManager*:UploadRepository*:LoadEventsUploader*' \
  "${TSAN_OPTIONS:-halt_on_error=1}"
tsan_run wob_shell_thread_tests 'SoundManagerTest.ThreadsAddWavesWhilePlaying:JobTest.*:FileSaves.*:FileJobTest.*:UserProfileTest.*:RingBufferTest.*:HTTPTest.*' \
  "${TSAN_OPTIONS:-halt_on_error=1}"
tsan_run wob_table_thread_tests 'SplitPlay*' \
  "${TSAN_OPTIONS:-halt_on_error=1}"
tsan_run wob_menus_thread_tests 'WOBGUIConfigLoaderThreadTest.*:ScriptVMThreadTest.*' \
  "${TSAN_OPTIONS:-halt_on_error=1}"

# Last, so CTest's summary closes the output.
# GCC's AddressSanitizer takes a dynamic TLS block that happens to start 16
# bytes into a page for the header older C libraries put there, and reads a
# size from before it: the leak check at exit then scans wild memory and dies
# ("Tracer caught signal 11") now and then in programs whose GL driver, loaded
# at run time, keeps thread-locals. Those blocks go unwatched instead.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}:intercept_tls_get_addr=0"
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$BUILD_DIR" -j "$JOBS" --output-on-failure --timeout 600 "$@"
