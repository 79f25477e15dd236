#!/usr/bin/env bash
# run-wave.sh [BUILD_DIR]: the waveform figures. Times sondavo-wave-bench making the
# peaks of a 60-minute 128 kbps MP3 against `ffmpeg -i FILE -f null -` on the same
# file, alternating the two and repeating (RUNS, 5 by default), and prints medians and
# ratios; then the time to take the peaks from the cache, the memory the peaks hold,
# and the longest the user-interface thread is kept busy while the view fills, zooms
# and scrolls. The test file is made once into BUILD_DIR/bench-cache
# (SONDAVO_BENCH_CACHE to move it).
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=bench/common.sh
. "$ROOT/bench/common.sh"
bench_setup "${1:-}" bench/sondavo-wave-bench
BENCH="$TOOL"
make_source long60.mp3 3600 "libmp3lame -b:a 128k"
LONG="$CACHE/long60.mp3"

echo "== $RUNS alternating runs each, medians; $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "-- 1. the whole waveform of a 60-minute 128 kbps MP3, against ffmpeg -i FILE -f null - (goal <= 1.2)"
compare peaks "'$BENCH' build '$LONG' '$OUT/none'" "ffmpeg -v quiet -i '$LONG' -f null -"
echo "-- 2. the same file again, its peaks from the cache (goal: within 100 ms of opening)"
for ((i = 0; i < RUNS; i++)); do "$BENCH" cached "$LONG" "$OUT/cache" | awk '/from cache/ { print $3 }'; done |
  median | awk '{ printf "cache  median %.1f ms from start to the whole waveform\n", $1 }'
echo "-- 3. memory of the peaks (goal: at most 8 MB per hour of stereo at 44.1 kHz)"
"$BENCH" build "$LONG" "$OUT/none" | grep -E '^peaks|peak rss' | sed 's/^/   /'
echo "-- 4. the longest the user-interface thread is busy (goal: 30 ms)"
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$BENCH" latency "$LONG" "$OUT/latency" | sed 's/^/   /'
