#!/usr/bin/env bash
# run-tags.sh [BUILD_DIR]: sources with hostile tags. Times `info` and a cut of an MP3
# whose ID3v2 tag holds COUNT (100,000 by default) TXXX fields, and measures the peak
# memory of `info` and of cuts into each format of an MP3 with a 100 MB front cover.
# The sources are made once into BUILD_DIR/bench-cache with mutagen (python3-mutagen).
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=bench/common.sh
. "$ROOT/bench/common.sh"
bench_setup "${1:-}" src/sondavo-cli memory
COUNT="${COUNT:-100000}"
PROBE="$ROOT/tests/support/tag_probe.py"
PYTHON=python3
"$PYTHON" -c 'import mutagen' 2>/dev/null || PYTHON=/usr/bin/python3

make_source plain5.mp3 5 "libmp3lame -b:a 128k"
many="$CACHE/many$COUNT.mp3"
if [ ! -s "$many" ]; then
  cp "$CACHE/plain5.mp3" "$many.part"
  "$PYTHON" "$PROBE" many "$many.part" "$COUNT"
  mv "$many.part" "$many"
fi
cover="$CACHE/cover100.mp3"
if [ ! -s "$cover" ]; then
  { printf '\xff\xd8\xff\xe0'; head -c 100000000 /dev/urandom; } >"$OUT/cover.jpg"
  cp "$CACHE/plain5.mp3" "$cover.part"
  "$PYTHON" "$PROBE" write "$cover.part" "$OUT/cover.jpg"
  mv "$cover.part" "$cover"
fi

echo "== $RUNS runs each, medians; $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "-- 1. an MP3 with $COUNT ID3v2 fields (wall / cpu seconds)"
for job in "info $many" "cut $many -o $OUT/part.flac --force" "cut $many -o $OUT/part.mp3 --force"; do
  walls=() cpus=()
  for ((i = 0; i < RUNS; i++)); do
    # shellcheck disable=SC2086 # the job's words are separate arguments
    read -r w c < <(seconds "$TOOL" $job)
    walls+=("$w") cpus+=("$c")
  done
  printf '%-6s %-5s wall %6.2f s  cpu %6.2f s\n' "${job%% *}" "$(basename "${job##* -o }" | sed 's/ --force//')" \
    "$(printf '%s\n' "${walls[@]}" | median)" "$(printf '%s\n' "${cpus[@]}" | median)"
done
echo "-- 2. peak memory with a 100 MB front cover (MB)"
printf 'info        %6d\n' "$(($(peak "$TOOL" info "$cover") / 1024))"
for format in mp3 flac ogg opus wav wma m4a; do
  printf 'cut to %-4s %6d\n' "$format" "$(($(peak "$TOOL" cut "$cover" -o "$OUT/cover.$format" --force) / 1024))"
done
