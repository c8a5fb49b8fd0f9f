#!/usr/bin/env bash
# Builds the benchmarks without sanitizers, optimised, and runs them.
# Arguments go to every benchmark program (e.g. --benchmark_filter=Crc).
set -euo pipefail
cd "$(dirname "$0")"
BUILD_DIR=${BUILD_DIR:-build/bench}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DQE_SANITIZE=OFF -DQE_BUILD_TESTS=OFF -DQE_BUILD_BENCH=ON
cmake --build "$BUILD_DIR" -j "${JOBS:-$(nproc)}"
for b in "$BUILD_DIR"/bench/*/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" "$@"
done
