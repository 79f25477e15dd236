#!/usr/bin/env bash
# run-read.sh [BUILD_DIR]: the reading figures. Times sondavo-read-bench against
# FFmpeg's own tools on the same files, alternating the two and repeating (RUNS, 5 by
# default), and prints medians and ratios. The long test files are made once into
# BUILD_DIR/bench-cache (SONDAVO_BENCH_CACHE to move it); making them takes minutes.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=bench/common.sh
. "$ROOT/bench/common.sh"
bench_setup "${1:-}" bench/sondavo-read-bench
BENCH="$TOOL"
# 128 kbps stereo MP3s with a LAME tag.
make_source long60.mp3 3600 "libmp3lame -b:a 128k"
make_source short3.mp3 180 "libmp3lame -b:a 128k"
make_source long3h.mp3 10800 "libmp3lame -b:a 128k"

LONG="$CACHE/long60.mp3"
echo "== $RUNS alternating runs each, medians; $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "-- inside the process (one run):"
"$BENCH" open "$LONG" | sed 's/^/   /'
"$BENCH" seek "$LONG" 200 | grep seek | sed 's/^/   /'
echo "-- 1. open a 60-minute 128 kbps MP3 up to its exact length, against ffprobe -count_packets (goal <= 1.0)"
compare open "'$BENCH' open '$LONG'" "ffprobe -v quiet -count_packets -show_entries stream=nb_read_packets '$LONG'"
echo "-- 2. decode all of it, against ffmpeg -i FILE -f null - (goal <= 1.1)"
compare decode "'$BENCH' decode '$LONG'" "ffmpeg -v quiet -i '$LONG' -f null -"
echo "-- 3. peak memory reading a 3-minute and a 3-hour file (goal: within 10 %)"
short=$("$BENCH" decode "$CACHE/short3.mp3" | awk '/peak rss/ { print $3 }')
long=$("$BENCH" decode "$CACHE/long3h.mp3" | awk '/peak rss/ { print $3 }')
printf 'memory   3 min %d kB, 3 h %d kB, 3 h / 3 min %.3f\n' "$short" "$long" "$(div "$long" "$short")"
echo "-- 4. open a 13-hour 48 kHz MP3 (past 2^31 frames) against a 1-minute one, and ffprobe -count_packets"
# Copies of one minute of silence (no LAME tag, no ID3) make one long stream in
# seconds rather than an encode of hours.
if [ ! -s "$CACHE/long13h.mp3" ]; then
  ffmpeg -v error -y -f lavfi -i anullsrc=r=48000:cl=mono -t 60 -c:a libmp3lame -b:a 32k \
    -write_xing 0 -id3v2_version 0 "$CACHE/minute48k.mp3"
  for ((i = 0; i < 780; i++)); do cat "$CACHE/minute48k.mp3"; done > "$CACHE/long13h.part.mp3"
  mv "$CACHE/long13h.part.mp3" "$CACHE/long13h.mp3"
fi
"$BENCH" open "$CACHE/long13h.mp3" | sed 's/^/   /'
compare open13h "'$BENCH' open '$CACHE/long13h.mp3'" \
  "ffprobe -v quiet -count_packets -show_entries stream=nb_read_packets '$CACHE/long13h.mp3'"
minute=$("$BENCH" open "$CACHE/minute48k.mp3" | awk '/peak rss/ { print $3 }')
hours=$("$BENCH" open "$CACHE/long13h.mp3" | awk '/peak rss/ { print $3 }')
printf 'memory   open 1 min %d kB, 13 h %d kB, 13 h / 1 min %.3f\n' "$minute" "$hours" "$(div "$hours" "$minute")"
