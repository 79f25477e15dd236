#!/usr/bin/env bash
# run-split.sh [BUILD_DIR]: the split's figures. Times `sondavo-cli split` on a
# 60-minute 128 kbps MP3 cut into 20 parts against ffmpeg doing the nearest job, the two
# alternating (farm-bench --vs when it is there, which pairs the runs; else the
# compare helper), and prints the peak memory of the re-encoded split and the cost of
# finding silences against the program's reader decoding the file (sondavo-read-bench). The source is made once into BUILD_DIR/bench-cache (shared with the
# other scripts; SONDAVO_BENCH_CACHE moves it).
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=bench/common.sh
. "$ROOT/bench/common.sh"
bench_setup "${1:-}" src/sondavo-cli memory
CLI="$TOOL"
make_source long60.mp3 3600 "libmp3lame -b:a 128k"
MP3="$CACHE/long60.mp3"

# 20 parts of 3 minutes: the 19 split points as seconds, for both programs.
POINTS=$(seq -s, 180 180 3420)
AT=$(seq -s, 180 180 3420 | sed 's/\([0-9]*\)/\1s/g')
mkdir -p "$OUT/ours" "$OUT/theirs"

# pair LABEL "OURS" "THEIRS": alternating runs of the two shell commands.
pair() {
  echo "-- $1"
  if command -v farm-bench >/dev/null; then
    farm-bench -n "$RUNS" --timeout 3600 --vs "sh -c \"$3\"" -- sh -c "$2"
  else
    compare split "$2" "$3"
  fi
}

echo "== $RUNS alternating runs each; $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
pair "1. lossless split into 20 parts against one whole stream copy, ffmpeg -c copy (goal <= 1.0)" \
  "'$CLI' split '$MP3' --lossless --at $AT -o '$OUT/ours/{n:02}.mp3' --force" \
  "ffmpeg -v error -y -i '$MP3' -c copy '$OUT/theirs/whole.mp3'"
pair "2. re-encoded split into 20 MP3 parts at 128 kbps against ffmpeg's one-pass segment split (goal <= 0.65)" \
  "'$CLI' split '$MP3' --format mp3 --mp3-bitrate 128 --at $AT -o '$OUT/ours/{n:02}.mp3' --force" \
  "ffmpeg -v error -y -i '$MP3' -f segment -segment_times $POINTS -c:a libmp3lame -b:a 128k '$OUT/theirs/part%02d.mp3'"
echo "-- 3. peak memory of the re-encoded split (goal <= 96 MB)"
kib=$(peak "$CLI" split "$MP3" --format mp3 --mp3-bitrate 128 --at "$AT" -o "$OUT/ours/{n:02}.mp3" --force)
printf '     %.1f MiB (%.1f MB)\n' "$(div "$kib" 1024)" "$(div "$((kib * 1024))" 1000000)"
READ="$BUILD/bench/sondavo-read-bench"
[ -x "$READ" ] || { echo "build sondavo-read-bench first" >&2; exit 2; }
pair "4. finding the silences (--silence --dry-run) against the same reader decoding the whole file (goal <= 1.10)" \
  "'$CLI' split '$MP3' --silence --dry-run" \
  "'$READ' decode '$MP3'"
