# Helpers shared by the benchmark scripts; sourced, not run. Expects CACHE (where the
# long test files are kept) and RUNS (alternating runs per comparison).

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
