#!/usr/bin/env bash
# run-open.sh [BUILD_DIR]: how fast `sondavo-cli info` opens long MP3s, against ffprobe
# reading only the header and ffprobe counting every packet, the two alternating
# (farm-bench --vs when it is there, which pairs the runs; else the compare helper),
# and the peak memory and the number of times the source is opened. The sources (60
# minutes at 128 kbps stereo; 13 hours at 32 kbps mono 48 kHz) are made once into
# BUILD_DIR/bench-cache (SONDAVO_BENCH_CACHE moves it); the 13-hour one takes minutes.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=bench/common.sh
. "$ROOT/bench/common.sh"
bench_setup "${1:-}" src/sondavo-cli memory
CLI="$TOOL"
make_source long60.mp3 3600 "libmp3lame -b:a 128k"
LONG="$CACHE/long13h-mono48k.mp3"
if [ ! -s "$LONG" ]; then
  echo "making $(basename "$LONG") (13 hours of audio)..." >&2
  ffmpeg -v error -y -f lavfi -i "sine=frequency=440:duration=46800:sample_rate=48000" \
    -ac 1 -c:a libmp3lame -b:a 32k "$LONG.part.mp3"
  mv "$LONG.part.mp3" "$LONG"
fi

pair() {
  echo "-- $1"
  if command -v farm-bench >/dev/null; then
    farm-bench -n "$RUNS" --timeout 600 --vs "$3" -- $2
  else
    compare open "$2" "$3"
  fi
}

echo "== $RUNS alternating runs each; $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
for f in "$CACHE/long60.mp3" "$LONG"; do
  name="$(basename "$f")"
  pair "$name: info against ffprobe, header only (goal <= 1.0)" \
    "$CLI info $f" "ffprobe -v error -show_format -show_streams $f"
  pair "$name: info against ffprobe -count_packets (goal <= 0.25)" \
    "$CLI info $f" "ffprobe -v error -count_packets -show_streams $f"
  kib=$(peak "$CLI" info "$f")
  printf -- '-- %s: peak memory of info %.1f MiB (goal <= 64 MB)\n' "$name" "$(div "$kib" 1024)"
  if command -v strace >/dev/null; then
    opens=$(strace -f -e trace=openat "$CLI" info "$f" 2>&1 >/dev/null | grep -c "\"$f\"" || true)
    writable=$(strace -f -e trace=openat "$CLI" info "$f" 2>&1 >/dev/null | grep "\"$f\"" | grep -c "O_RDWR\|O_WRONLY" || true)
    echo "-- $name: info opens the source $opens times, $writable of them for writing"
  fi
done
