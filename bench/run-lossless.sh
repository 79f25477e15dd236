#!/usr/bin/env bash
# run-lossless.sh [BUILD_DIR]: the lossless cut's figures. Times `sondavo-cli cut
# --lossless` against ffmpeg's stream copy of the same range and against the program's
# own re-encoded cut, alternating and repeating (RUNS, 5 by default), prints medians and
# ratios, and compares the peak memory of a long and a short copy, and of one copy
# from a short and a very long source. The sources are made
# once into BUILD_DIR/bench-cache (shared with the other scripts; SONDAVO_BENCH_CACHE
# moves it).
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=bench/common.sh
. "$ROOT/bench/common.sh"
bench_setup "${1:-}" src/sondavo-cli memory
CLI="$TOOL"
make_source long60.mp3 3600 "libmp3lame -b:a 128k"
make_source long60.ogg 3600 "libvorbis -q:a 4"
make_source long600.mp3 36000 "libmp3lame -b:a 32k"

MP3="$CACHE/long60.mp3"
OGG="$CACHE/long60.ogg"
echo "== $RUNS alternating runs each, medians; $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "-- 1. 5 minutes (20:00 to 25:00) of a 60-minute 128 kbps MP3, copied,"
echo "      against ffmpeg -ss 1200 -i SRC -t 300 -c copy (goal <= 1.0)"
compare mp3 "'$CLI' cut '$MP3' -o '$OUT/a.mp3' --lossless --begin 20:00 --end 25:00 --force" \
  "ffmpeg -v error -y -ss 1200 -i '$MP3' -t 300 -c copy '$OUT/b.mp3'"
echo "-- 2. the same against the program's own re-encoded cut to MP3 (goal <= 0.1)"
compare mp3 "'$CLI' cut '$MP3' -o '$OUT/a.mp3' --lossless --begin 20:00 --end 25:00 --force" \
  "'$CLI' cut '$MP3' -o '$OUT/c.mp3' --begin 20:00 --end 25:00 --force"
echo "-- 3. 5 minutes (20:00 to 25:00) of a 60-minute OGG Vorbis file, copied,"
echo "      against ffmpeg -ss 1200 -i SRC -t 300 -c copy (goal <= 1.0)"
compare ogg "'$CLI' cut '$OGG' -o '$OUT/a.ogg' --lossless --begin 20:00 --end 25:00 --force" \
  "ffmpeg -v error -y -ss 1200 -i '$OGG' -t 300 -c copy '$OUT/b.ogg'"
echo "-- 4. peak memory of a copy, 50 minutes against 5 minutes"
for src in "$MP3" "$OGG"; do
  ext="${src##*.}"
  long=$(peak "$CLI" cut "$src" -o "$OUT/m50.$ext" --lossless --begin 0 --end 50:00 --force)
  short=$(peak "$CLI" cut "$src" -o "$OUT/m5.$ext" --lossless --begin 0 --end 5:00 --force)
  printf '     %s: 50 min %6.1f MiB | 5 min %6.1f MiB | ratio %.3f (goal within 10 %%)\n' \
    "$ext" "$(div "$long" 1024)" "$(div "$short" 1024)" "$(div "$long" "$short")"
done
echo "-- 5. peak memory of the same 5-minute copy from a 60-minute and a 10-hour MP3"
echo "      (the source is read, not mapped: goal within 10 %)"
short=$(peak "$CLI" cut "$MP3" -o "$OUT/f60.mp3" --lossless --begin 20:00 --end 25:00 --force)
long=$(peak "$CLI" cut "$CACHE/long600.mp3" -o "$OUT/f600.mp3" --lossless --begin 20:00 --end 25:00 --force)
printf '     60 min %6.1f MiB | 10 h %6.1f MiB | ratio %.3f\n' \
  "$(div "$short" 1024)" "$(div "$long" 1024)" "$(div "$long" "$short")"
