#!/usr/bin/env bash
# run-formats.sh [BUILD_DIR]: the FLAC, Opus and M4A cuts against the ffmpeg command
# line doing the same cut and encode, alternating the two and repeating (RUNS, 5 by
# default); prints medians and ratios, and compares the peak memory of a long and a
# short cut to each format. The 60-minute MP3 is made once into BUILD_DIR/bench-cache
# (shared with run-cut.sh and run-read.sh; SONDAVO_BENCH_CACHE moves it).
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=bench/common.sh
. "$ROOT/bench/common.sh"
bench_setup "${1:-}" src/sondavo-cli memory
CLI="$TOOL"
make_source long60.mp3 3600 "libmp3lame -b:a 128k"

LONG="$CACHE/long60.mp3"
echo "== $RUNS alternating runs each, medians; $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "-- 5 minutes (20:00 to 25:00) of a 60-minute 128 kbps MP3, against ffmpeg with the seek"
echo "   before -i and the same encoder (goal <= 1.0 each)"
compare flac "'$CLI' cut '$LONG' -o '$OUT/a.flac' --begin 20:00 --end 25:00 --force" \
  "ffmpeg -v error -y -ss 1200 -t 300 -i '$LONG' -c:a flac '$OUT/b.flac'"
compare opus "'$CLI' cut '$LONG' -o '$OUT/a.opus' --begin 20:00 --end 25:00 --force" \
  "ffmpeg -v error -y -ss 1200 -t 300 -i '$LONG' -c:a libopus -b:a 96k '$OUT/b.opus'"
compare m4a "'$CLI' cut '$LONG' -o '$OUT/a.m4a' --begin 20:00 --end 25:00 --force" \
  "ffmpeg -v error -y -ss 1200 -t 300 -i '$LONG' -c:a aac -b:a 160k '$OUT/b.m4a'"
echo "-- peak memory, 50 minutes against 5 minutes of the 60-minute MP3"
for f in flac opus m4a; do
  long=$(peak "$CLI" cut "$LONG" -o "$OUT/m50.$f" --begin 0 --end 50:00 --force)
  short=$(peak "$CLI" cut "$LONG" -o "$OUT/m5.$f" --begin 0 --end 5:00 --force)
  printf '     %-4s 50 min %6.1f MiB | 5 min %6.1f MiB | ratio %.3f (goal: flat)\n' \
    "$f" "$(div "$long" 1024)" "$(div "$short" 1024)" "$(div "$long" "$short")"
done
