# Helpers shared by the benchmark scripts; sourced, not run, after setting ROOT (the
# source tree). bench_setup sets BUILD, TOOL, CACHE (where the long test files are
# kept), RUNS (alternating runs per comparison) and OUT (a scratch folder).

# bench_setup BUILD_DIR PROGRAM [memory]: BUILD is BUILD_DIR (ROOT/build when empty) and
# TOOL the program under test at BUILD/PROGRAM, which must be built; CACHE is
# BUILD/bench-cache unless SONDAVO_BENCH_CACHE moves it; RUNS is 5 unless set; OUT is
# removed on exit. With "memory", GNU time must be there for peak.
bench_setup() {
  BUILD="${1:-$ROOT/build}"
  TOOL="$BUILD/$2"
  CACHE="${SONDAVO_BENCH_CACHE:-$BUILD/bench-cache}"
  RUNS="${RUNS:-5}"
  local name
  name="$(basename "$2")"
  [ -x "$TOOL" ] || { echo "build $name first (cmake --build $BUILD --target $name)" >&2; exit 2; }
  if [ "${3:-}" = memory ] && [ ! -x /usr/bin/time ]; then
    echo "needs GNU time (/usr/bin/time) for the memory figure" >&2
    exit 2
  fi
  mkdir -p "$CACHE"
  OUT="$(mktemp -d)"
  trap 'rm -rf "$OUT"' EXIT
}

# peak CMD...: the peak resident memory of one run, in KiB.
peak() { /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -n 1; }

# make_source NAME SECONDS CODEC: a stereo 44.1 kHz file of a 440 Hz tone under pink
# noise, made once into CACHE (minutes for hours of audio). CODEC is an ffmpeg encoder
# with its options, e.g. "libmp3lame -b:a 128k" or "pcm_s16le".
make_source() {
  local file="$CACHE/$1" ext="${1##*.}"
  [ -s "$file" ] && return 0
  echo "making $1 ($2 s of audio)..." >&2
  # shellcheck disable=SC2086 # the codec's options are separate words
  ffmpeg -v error -y -f lavfi -i "sine=frequency=440:duration=$2:sample_rate=44100" \
    -f lavfi -i "anoisesrc=d=$2:c=pink:a=0.05:r=44100" \
    -filter_complex "[0][1]amix=inputs=2,aformat=channel_layouts=stereo" \
    -c:a $3 "$file.part.$ext"
  mv "$file.part.$ext" "$file"
}

# make_pauses NAME SECONDS: like make_source as a 128 kbps MP3, with a 3 s pause every
# 3 minutes (from 0), so that finding silences has parts to find.
make_pauses() {
  local file="$CACHE/$1"
  [ -s "$file" ] && return 0
  echo "making $1 ($2 s of audio with pauses)..." >&2
  ffmpeg -v error -y -f lavfi -i "sine=frequency=440:duration=$2:sample_rate=44100" \
    -f lavfi -i "anoisesrc=d=$2:c=pink:a=0.05:r=44100" \
    -filter_complex "[0][1]amix=inputs=2,aformat=channel_layouts=stereo,volume=0:enable='lt(mod(t\,180)\,3)'" \
    -c:a libmp3lame -b:a 128k "$file.part.mp3"
  mv "$file.part.mp3" "$file"
}

# seconds CMD...: prints "wall cpu" of one run of CMD.
seconds() {
  local TIMEFORMAT='%R %U %S'
  { time "$@" >/dev/null 2>&1; } 2>&1 | awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }'
}

div() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f", (b > 0) ? a / b : 0 }'; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# compare LABEL "OURS..." "THEIRS...": alternating runs, medians of wall and CPU time.
compare() {
  local label="$1" ours="$2" theirs="$3" i w c
  local -a ow oc tw tc
  for ((i = 0; i < RUNS; i++)); do
    read -r w c < <(seconds bash -c "$ours"); ow+=("$w"); oc+=("$c")
    read -r w c < <(seconds bash -c "$theirs"); tw+=("$w"); tc+=("$c")
  done
  local mow moc mtw mtc
  mow=$(printf '%s\n' "${ow[@]}" | median); moc=$(printf '%s\n' "${oc[@]}" | median)
  mtw=$(printf '%s\n' "${tw[@]}" | median); mtc=$(printf '%s\n' "${tc[@]}" | median)
  printf '%-6s ours %6.3f s wall %6.3f s cpu | theirs %6.3f s wall %6.3f s cpu | ratio wall %.2f cpu %.2f\n' \
    "$label" "$mow" "$moc" "$mtw" "$mtc" "$(div "$mow" "$mtw")" "$(div "$moc" "$mtc")"
}
