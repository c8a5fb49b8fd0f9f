#!/usr/bin/env bash
# Builds the libFuzzer programs of fuzz/ with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer, in build/fuzz) and runs each target for the
# given time, printing its executions, coverage and findings.
#
#   ./fuzz.sh                    every target, 60 s each
#   ./fuzz.sh config 600         one target, ten minutes
#   PARALLEL=4 ./fuzz.sh all 600 four targets at a time
#
# Each run keeps going after a finding (libFuzzer's fork mode) so one fault
# does not hide the next. Per target, under build/fuzz:
#   seeds/T      made afresh from the project's writers (the target's seeds)
#   corpus/T     what the fuzzer learnt, kept between runs
#   findings/T   inputs that crashed, hung or ran out of memory
#   logs/T.log   the fuzzer's output
# fuzz/corpus/T (hand-written inputs) joins the seeds, and fuzz/dict/T.dict,
# when there is one, gives the fuzzer the words of a text format.
# A finding worth keeping goes, small and with a telling name, into
# fuzz/regressions/T/, where ./test.sh replays it.
set -euo pipefail
cd "$(dirname "$0")"

TARGET=${1:-all}
SECONDS_EACH=${2:-60}
BUILD_DIR=${BUILD_DIR:-build/fuzz}
JOBS=${JOBS:-4}            # build jobs
PARALLEL=${PARALLEL:-1}    # targets fuzzed at once, one core each
RSS_LIMIT_MB=${RSS_LIMIT_MB:-2048}

# The fuzz build compiles every library of the test build: the project's
# package list, and clang with its libFuzzer runtime.
source tools/scripts/packages.sh
install_missing_packages "${PACKAGES[@]}" clang libclang-rt-14-dev

export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
cmake -S . -B "$BUILD_DIR" -G Ninja \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQE_FUZZ=ON -DQE_BUILD_TESTS=OFF -DQE_BUILD_BENCH=OFF >/dev/null

targets=()
for f in fuzz/*.cpp; do
  name=$(basename "$f" .cpp)
  if [ "$TARGET" = all ] || [ "$TARGET" = "$name" ]; then
    targets+=("$name")
  fi
done
if ((${#targets[@]} == 0)); then
  echo "no fuzz target named '$TARGET'; the targets:" $(basename -s .cpp fuzz/*.cpp) >&2
  exit 2
fi
cmake --build "$BUILD_DIR" -j "$JOBS" --target $(printf 'fuzz_%s ' "${targets[@]}")

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# One target: seeds, the run, and a one-line cause for each finding.
fuzz_one() {
  local t=$1 program="$BUILD_DIR/fuzz/fuzz_$1"
  local seeds="$BUILD_DIR/seeds/$t" corpus="$BUILD_DIR/corpus/$t"
  local findings="$BUILD_DIR/findings/$t" log="$BUILD_DIR/logs/$t.log"
  rm -rf "$seeds"
  mkdir -p "$seeds" "$corpus" "$findings" "$BUILD_DIR/logs"
  QE_FUZZ_WRITE_SEEDS="$seeds" "$program" >/dev/null
  local extra=()
  [ -d "fuzz/corpus/$t" ] && extra+=("fuzz/corpus/$t")
  local dict=()
  [ -f "fuzz/dict/$t.dict" ] && dict+=(-dict="fuzz/dict/$t.dict")
  # The logic targets build and free many small engines an input: under
  # ASan's default quarantine (256 MB of freed blocks kept) their resident
  # size passes the limit though no allocation comes near it.
  local asan=$ASAN_OPTIONS
  case $t in
    logic_objects | logic_state) asan+=:quarantine_size_mb=16 ;;
  esac
  local before
  before=$(find "$findings" -type f | wc -l)
  ASAN_OPTIONS=$asan "$program" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
    -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb="$RSS_LIMIT_MB" \
    -artifact_prefix="$findings/" "${dict[@]}" "$corpus" "$seeds" "${extra[@]}" >"$log" 2>&1 || true
  local last execs cov ft
  last=$(grep -E '^#[0-9]+: cov:' "$log" | tail -n 1 || true)
  execs=$(sed -E 's/^#([0-9]+):.*/\1/' <<<"$last")
  cov=$(sed -E 's/.* cov: ([0-9]+).*/\1/' <<<"$last")
  ft=$(sed -E 's/.* ft: ([0-9]+).*/\1/' <<<"$last")
  local after
  after=$(find "$findings" -type f | wc -l)
  {
    printf '%-18s executions %-10s cov %-6s ft %-7s corpus %-5s new findings %s\n' "$t" "${execs:-?}" \
      "${cov:-?}" "${ft:-?}" "$(find "$corpus" -type f | wc -l)" "$((after - before))"
    # Replays each new finding once for its cause (at most eight).
    find "$findings" -type f -newer "$seeds" | head -n 8 | while read -r f; do
      output=$(ASAN_OPTIONS=$asan "$program" -runs=1 -timeout=10 -rss_limit_mb="$RSS_LIMIT_MB" "$f" 2>&1 || true)
      cause=$(grep -m1 -E 'fuzz target fault|ERROR: |runtime error|fatal|out-of-memory|timeout' <<<"$output" || true)
      printf '    %s: %s\n' "$f" "${cause:-no longer fails}"
    done
  } >"$BUILD_DIR/logs/$t.summary"
  cat "$BUILD_DIR/logs/$t.summary"
}

running=0
for t in "${targets[@]}"; do
  fuzz_one "$t" &
  running=$((running + 1))
  if ((running >= PARALLEL)); then
    wait -n || true
    running=$((running - 1))
  fi
done
wait

echo
echo "Summary ($SECONDS_EACH s per target):"
for t in "${targets[@]}"; do
  cat "$BUILD_DIR/logs/$t.summary"
done
