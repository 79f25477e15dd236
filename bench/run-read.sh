#!/usr/bin/env bash
# run-read.sh [BUILD_DIR]: the reading figures. Times sondavo-read-bench against
# FFmpeg's own tools on the same files, alternating the two and repeating (RUNS, 5 by
# default), and prints medians and ratios. The long test files are made once into
# BUILD_DIR/bench-cache (SONDAVO_BENCH_CACHE to move it); making them takes minutes.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${1:-$ROOT/build}"
BENCH="$BUILD/bench/sondavo-read-bench"
CACHE="${SONDAVO_BENCH_CACHE:-$BUILD/bench-cache}"
RUNS="${RUNS:-5}"
[ -x "$BENCH" ] || { echo "build sondavo-read-bench first (cmake --build $BUILD --target sondavo-read-bench)" >&2; exit 2; }
mkdir -p "$CACHE"

# make_mp3 NAME SECONDS: a 128 kbps stereo MP3 of a tone under pink noise, with a LAME tag.
make_mp3() {
  local file="$CACHE/$1"
  [ -s "$file" ] && return 0
  echo "making $1 ($2 s of audio)..." >&2
  ffmpeg -v error -y -f lavfi -i "sine=frequency=440:duration=$2:sample_rate=44100" \
    -f lavfi -i "anoisesrc=d=$2:c=pink:a=0.05:r=44100" \
    -filter_complex "[0][1]amix=inputs=2,aformat=channel_layouts=stereo" \
    -c:a libmp3lame -b:a 128k "$file.part.mp3"
  mv "$file.part.mp3" "$file"
}
make_mp3 long60.mp3 3600
make_mp3 short3.mp3 180
make_mp3 long3h.mp3 10800

# seconds CMD...: prints "wall cpu" of one run of CMD.
seconds() {
  local TIMEFORMAT='%R %U %S'
  { time "$@" >/dev/null 2>&1; } 2>&1 | awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }'
}

div() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f", (b > 0) ? a / b : 0 }'; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# compare LABEL "OURS..." "THEIRS...": alternating runs, medians of wall and CPU time.
compare() {
  local label="$1" ours="$2" theirs="$3" i
  local -a ow oc tw tc
  for ((i = 0; i < RUNS; i++)); do
    read -r w c < <(seconds bash -c "$ours"); ow+=("$w"); oc+=("$c")
    read -r w c < <(seconds bash -c "$theirs"); tw+=("$w"); tc+=("$c")
  done
  local mow moc mtw mtc
  mow=$(printf '%s\n' "${ow[@]}" | median); moc=$(printf '%s\n' "${oc[@]}" | median)
  mtw=$(printf '%s\n' "${tw[@]}" | median); mtc=$(printf '%s\n' "${tc[@]}" | median)
  printf '%-8s ours %6.3f s wall %6.3f s cpu | theirs %6.3f s wall %6.3f s cpu | ratio wall %.2f cpu %.2f\n' \
    "$label" "$mow" "$moc" "$mtw" "$mtc" "$(div "$mow" "$mtw")" "$(div "$moc" "$mtc")"
}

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
