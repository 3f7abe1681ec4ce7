#!/usr/bin/env bash
# The demo drawn only where it changed, against drawn in full: 600 frames
# with keys pressed and timer ticks at random moments (a few fixed seeds)
# and the clock moving on every frame must give the same frames, bit for bit,
# with the device keeping unchanged bands (QUOREL_DEVICE_REUSE=1, no discard
# noise) and with it drawing every band (QUOREL_DEVICE_REUSE=0, with the
# noise); and a window updated only in the rows the device declared changed
# must show every frame. With QUOREL_EXPECT_REUSE=1 (tests/CMakeLists.txt)
# the keeping device must also have kept bands; otherwise that is reported.
. "$(dirname "$0")/lib/common.bash"

unset DISPLAY WAYLAND_DISPLAY
CAPTURE="$QUOREL_BIN/quorel-capture"
OUT="$E2E_WORK/out"
FRAMES=600
mkdir -p "$OUT"
prepare_assets

# Every key the demo reads, and some it ignores; not Escape.
KEYS=(A B C D E F G K L M P Q R T W Z Up Down Left Right Space 0 1 5 9)

# schedule SEED: sets KEYS_AT and TICKS_AT, moments from the seed (bash's
# generator, seeded; never read in a subshell, which would seed it anew),
# with quiet stretches between them.
schedule() {
  RANDOM=$1
  KEYS_AT=""
  TICKS_AT=""
  local frame=1 i n
  while :; do
    frame=$((frame + 1 + RANDOM % 40))
    [ $frame -lt $FRAMES ] || break
    n=$((1 + RANDOM % 3))
    for ((i = 0; i < n; i++)); do
      KEYS_AT+="$frame:${KEYS[RANDOM % ${#KEYS[@]}]} "
    done
    if [ $((RANDOM % 4)) -eq 0 ]; then TICKS_AT+="$frame "; fi
  done
}

# run NAME [VAR=VALUE...]: the demo's frames, a line each, in $OUT/NAME.txt.
run() {
  local name=$1
  shift
  env "$@" "$CAPTURE" --assets "$E2E_WORK/run" --hashes "$OUT/$name.txt" --frames $FRAMES \
    --clock-ms "$CLOCK" --clock-step-ms "$STEP" --keys-at "$KEYS_AT" --ticks-at "$TICKS_AT" \
    >/dev/null 2>"$OUT/$name.err" || fail "capture $name failed: $(cat "$OUT/$name.err")"
  [ "$(grep -c '^[0-9]' "$OUT/$name.txt")" = "$FRAMES" ] || fail "$name: not $FRAMES frames presented"
}

frames() { grep '^[0-9]' "$OUT/$1.txt" | cut -d' ' -f1,2; }
kept() { sed -n 's/^bands drawn [0-9]* kept \([0-9]*\)$/\1/p' "$OUT/$1.txt"; }

for seed in 1 2 3; do
  schedule $seed
  CLOCK=$((seed * 1000))
  STEP=$((10 + seed * 7))
  counts=("" 1 3)  # the device's threads: every core, one, three
  threads=${counts[seed - 1]}
  context="seed $seed (keys at: $KEYS_AT; ticks at: $TICKS_AT)"

  run full$seed QUOREL_DEVICE_REUSE=0 QUOREL_DISCARD_NOISE=1 ${threads:+QUOREL_DEVICE_THREADS=$threads}
  run kept$seed QUOREL_DEVICE_REUSE=1 QUOREL_DISCARD_NOISE=0 ${threads:+QUOREL_DEVICE_THREADS=$threads}

  # The keys and the clock make a moving picture, not one frame 600 times.
  distinct=$(frames full$seed | cut -d' ' -f2 | sort -u | wc -l)
  [ "$distinct" -ge 50 ] || fail "$context: only $distinct different frames"

  if ! diff <(frames full$seed) <(frames kept$seed) >"$OUT/diff$seed"; then
    fail "$context: frames differ with reuse on and off (frame hash; < off, > on):
$(head -6 "$OUT/diff$seed")"
  fi
  awk '/^[0-9]/ && $2 != $3 { print "frame " $1 " shows " $3 " after the " $4 " rows declared changed, not " $2; bad = 1 }
       END { exit bad }' "$OUT/kept$seed.txt" >"$OUT/shown$seed" ||
    fail "$context: a window updated only in the declared rows does not show the frame:
$(head -3 "$OUT/shown$seed")"

  [ "$(kept full$seed)" = 0 ] || fail "$context: bands were kept with QUOREL_DEVICE_REUSE=0"
  kept=$(kept kept$seed)
  declared=$(awk '/^[0-9]/ && $1 > 1 { sum += $4 } END { print sum + 0 }' "$OUT/kept$seed.txt")
  rows=$(awk -v frames=$FRAMES '$1 == 1 { print (frames - 1) * $4 }' "$OUT/kept$seed.txt")
  echo "seed $seed: $distinct different frames; $kept bands kept; $declared of $rows rows declared changed after the first frame"
  if [ "${QUOREL_EXPECT_REUSE:-0}" = 1 ]; then
    [ "${kept:-0}" -gt 0 ] || fail "$context: no band was kept with reuse on"
    [ "$declared" -lt "$rows" ] || fail "$context: every row of every frame was declared changed"
  elif [ "${kept:-0}" = 0 ]; then
    echo "no band was kept: reuse not expected yet"
  fi
done
echo "ok"
