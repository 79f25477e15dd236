#!/usr/bin/env bash
# run-fuzzers.sh BUILD_DIR: runs each fuzzing target of a -DSONDAVO_FUZZ=ON build for
# a bounded time (FUZZ_SECONDS, 60 by default) on a copy of its seed corpus. Exits
# non-zero when a target finds a crash, a sanitizer report, a hang or a leak; the
# input that did it is kept in BUILD_DIR/fuzz-findings/.
set -euo pipefail

BUILD="${1:?usage: run-fuzzers.sh BUILD_DIR}"
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
SECONDS_EACH="${FUZZ_SECONDS:-60}"
# A fixed seed makes the run repeatable: the same inputs in the same order every time,
# however far the time allows. FUZZ_SEED=0 lets libFuzzer pick one.
SEED="${FUZZ_SEED:-1}"
FINDINGS="$BUILD/fuzz-findings"
mkdir -p "$FINDINGS"

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

status=0
for target in read; do
  binary="$BUILD/fuzz/${target}_fuzzer"
  if [ ! -x "$binary" ]; then
    echo "missing $binary: configure with CC=clang CXX=clang++ -DSONDAVO_FUZZ=ON" >&2
    exit 2
  fi
  # The corpus grows while fuzzing; the seeds in the tree stay as they are.
  mkdir -p "$WORK/$target"
  cp "$HERE/seeds/$target/"* "$WORK/$target/"
  echo "fuzzing $target for ${SECONDS_EACH}s"
  if ! ASAN_OPTIONS="detect_leaks=1:${ASAN_OPTIONS:-}" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
      "$binary" -seed="$SEED" -max_total_time="$SECONDS_EACH" -timeout=20 -rss_limit_mb=2048 -max_len=65536 \
      -print_final_stats=1 -artifact_prefix="$FINDINGS/$target-" "$WORK/$target" 2> "$WORK/$target.log"; then
    echo "fuzzing $target found a problem:" >&2
    tail -n 60 "$WORK/$target.log" >&2
    status=1
  else
    grep -E '^stat::number_of_executed_units|^Done' "$WORK/$target.log" || true
  fi
done
exit $status
