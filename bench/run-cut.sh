#!/usr/bin/env bash
# run-cut.sh [BUILD_DIR]: the cut's figures. Times `sondavo-cli cut` against the
# command-line tools doing the same cut, alternating the two and repeating (RUNS, 5 by
# default), prints medians and ratios, and compares the peak memory of a long and a
# short cut. The test files are made once into BUILD_DIR/bench-cache (shared with
# run-read.sh; SONDAVO_BENCH_CACHE moves it); making them takes minutes.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=bench/common.sh
. "$ROOT/bench/common.sh"
bench_setup "${1:-}" src/sondavo-cli memory
CLI="$TOOL"
# The same 60-minute 128 kbps MP3 as run-read.sh, and a 10-minute 16-bit WAV.
make_source long60.mp3 3600 "libmp3lame -b:a 128k"
make_source ten.wav 600 pcm_s16le

LONG="$CACHE/long60.mp3"
WAV="$CACHE/ten.wav"
echo "== $RUNS alternating runs each, medians; $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "-- 1. 5 minutes (20:00 to 25:00) of a 60-minute 128 kbps MP3 to MP3 128 kbps,"
echo "      against ffmpeg with the seek before -i and libmp3lame (goal <= 1.0)"
compare mp3 "'$CLI' cut '$LONG' -o '$OUT/a.mp3' --begin 20:00 --end 25:00 --force" \
  "ffmpeg -v error -y -ss 1200 -t 300 -i '$LONG' -c:a libmp3lame -b:a 128k '$OUT/b.mp3'"
echo "-- 2. the same to OGG Vorbis 128 kbps constant, against ffmpeg with libvorbis (goal <= 1.0)"
compare ogg "'$CLI' cut '$LONG' -o '$OUT/a.ogg' --begin 20:00 --end 25:00 --force" \
  "ffmpeg -v error -y -ss 1200 -t 300 -i '$LONG' -c:a libvorbis -b:a 128k -minrate 128k -maxrate 128k '$OUT/b.ogg'"
echo "-- 3. 5 minutes (120 s to 420 s) of a 10-minute 16-bit stereo WAV to WAV,"
echo "      against sox SRC OUT trim 120 300 (goal <= 1.0)"
compare wav "'$CLI' cut '$WAV' -o '$OUT/a.wav' --begin 120s --end 420s --force" \
  "sox '$WAV' '$OUT/b.wav' trim 120 300"
if cmp -s <(tail -c +45 "$OUT/a.wav") <(tail -c +45 "$OUT/b.wav"); then
  echo "     (the two WAV outputs hold the same samples)"
fi
echo "-- 4. peak memory, 50 minutes against 5 minutes of the 60-minute MP3 to MP3"
long=$(peak "$CLI" cut "$LONG" -o "$OUT/m50.mp3" --begin 0 --end 50:00 --force)
short=$(peak "$CLI" cut "$LONG" -o "$OUT/m5.mp3" --begin 0 --end 5:00 --force)
printf '     50 min %6.1f MiB | 5 min %6.1f MiB | ratio %.3f (goal within 10 %%, both under 64 MiB)\n' \
  "$(div "$long" 1024)" "$(div "$short" 1024)" "$(div "$long" "$short")"
long=$(peak "$CLI" cut "$LONG" -o "$OUT/m50.wav" --begin 0 --end 50:00 --force)
short=$(peak "$CLI" cut "$LONG" -o "$OUT/m5.wav" --begin 0 --end 5:00 --force)
printf '     to WAV: 50 min %6.1f MiB | 5 min %6.1f MiB | ratio %.3f\n' \
  "$(div "$long" 1024)" "$(div "$short" 1024)" "$(div "$long" "$short")"
