#!/usr/bin/env bash
# run-startup.sh [BUILD_DIR]: sondavo-cli's start-up and its plain WAV-to-WAV cut against
# sox, the two alternating (farm-bench --vs when it is there, which pairs the runs; else
# the compare helper): --version, --help, 60 s of a 5-minute WAV and 5 minutes of a
# 10-minute WAV into WAVs (16-bit stereo 44.1 kHz, the WAV output's own format, so the
# cut is the one that loads no codecs), and the same 5 minutes with --smooth-edges,
# which takes the full command with the codecs. The test files are made once into
# BUILD_DIR/bench-cache (SONDAVO_BENCH_CACHE moves it).
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=bench/common.sh
. "$ROOT/bench/common.sh"
RUNS="${RUNS:-11}"
bench_setup "${1:-}" src/sondavo-cli
CLI="$TOOL"
make_source five.wav 300 pcm_s16le
make_source ten.wav 600 pcm_s16le
FIVE="$CACHE/five.wav"
TEN="$CACHE/ten.wav"

# pair LABEL "OURS" "THEIRS": alternating runs of the two shell commands.
pair() {
  echo "-- $1"
  if command -v farm-bench >/dev/null; then
    farm-bench -n "$RUNS" --vs "sh -c \"$3\"" -- sh -c "$2" | grep -E '^(A|B) (wall|cpu)|^A/B (wall|cpu)'
  else
    compare "${1%% *}" "$2" "$3"
  fi
}

echo "== $RUNS alternating runs each, medians; $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
pair "1. --version against sox --version (goal <= 3)" "'$CLI' --version" "sox --version"
pair "2. --help against sox --help (goal <= 3)" "'$CLI' --help" "sox --help"
pair "3. 60 s (120 s to 180 s) of a 5-minute WAV into a WAV against sox trim (goal <= 1.0)" \
  "'$CLI' cut '$FIVE' -o '$OUT/a.wav' --begin 120s --end 180s --force" \
  "sox '$FIVE' '$OUT/b.wav' trim 120 60"
pair "4. 5 minutes (120 s to 420 s) of a 10-minute WAV into a WAV against sox trim (goal <= 1.0)" \
  "'$CLI' cut '$TEN' -o '$OUT/a.wav' --begin 120s --end 420s --force" \
  "sox '$TEN' '$OUT/b.wav' trim 120 300"
cmp -s "$OUT/a.wav" "$OUT/b.wav" && echo "     (the two files are the same, byte for byte)"
pair "5. the same with --smooth-edges: the full command, with the codecs" \
  "'$CLI' cut '$TEN' -o '$OUT/a.wav' --begin 120s --end 420s --force --smooth-edges" \
  "sox '$TEN' '$OUT/b.wav' trim 120 300"
