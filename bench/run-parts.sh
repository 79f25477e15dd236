#!/usr/bin/env bash
# run-parts.sh [BUILD_DIR]: the figures of the window's parts. Runs sondavo-parts-bench on
# a 60-minute 128 kbps MP3 with a 3 s pause every 3 minutes: "Find silences…" against
# `sondavo-cli split --silence --dry-run` (the parts both find compared frame for
# frame), "Save parts…" of 20 parts losslessly and as MP3 against `sondavo-cli split`
# of the same parts, and an edge dragged among 200 parts, each with the longest the
# user-interface thread is busy. RUNS (3 by default here) alternating runs each; the
# waveform's peaks are let finish first (SONDAVO_BENCH_SETTLE ms, 20000 here). The test
# file is made once into BUILD_DIR/bench-cache (SONDAVO_BENCH_CACHE to move it).
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
RUNS="${RUNS:-3}"
# shellcheck source=bench/common.sh
. "$ROOT/bench/common.sh"
bench_setup "${1:-}" bench/sondavo-parts-bench
make_pauses pauses60.mp3 3600
FILE="$CACHE/pauses60.mp3"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
export SONDAVO_BENCH_SETTLE="${SONDAVO_BENCH_SETTLE:-20000}"

echo "== $RUNS alternating runs each, medians; $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "-- 1. finding silences: the window (peaks made) against split --silence --dry-run"
"$TOOL" "$FILE" 20 silences "$RUNS" 2>/dev/null | sed 's/^/   /'
echo "-- 2. saving 20 parts losslessly (goal: at most split + 5 %; UI thread busy at most 30 ms)"
"$TOOL" "$FILE" 20 lossless "$RUNS" 2>/dev/null | sed 's/^/   /'
echo "-- 3. saving 20 parts as MP3 128 kbps (goal: at most split + 5 %; UI thread busy at most 30 ms)"
"$TOOL" "$FILE" 20 mp3 "$RUNS" 2>/dev/null | sed 's/^/   /'
echo "-- 4. dragging an edge among 200 parts (goal: UI thread busy at most 30 ms)"
"$TOOL" "$FILE" 200 drag "$RUNS" 2>/dev/null | sed 's/^/   /'
