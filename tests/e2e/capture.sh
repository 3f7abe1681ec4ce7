#!/usr/bin/env bash
# quorel-capture end to end, with no display: the picture has the back
# buffer's size, scenes that must differ do, the same arguments give the same
# file, and bad options or a failed start-up end with a message, not a picture.
. "$(dirname "$0")/lib/common.bash"

unset DISPLAY WAYLAND_DISPLAY
CAPTURE="$QUOREL_BIN/quorel-capture"
OUT="$E2E_WORK/out"
mkdir -p "$OUT"
prepare_assets

# capture NAME [options...]: writes $OUT/NAME.png from the full set of bitmaps.
capture() {
  local name=$1
  shift
  "$CAPTURE" --assets "$E2E_WORK/run" --out "$OUT/$name.png" "$@" >/dev/null 2>"$OUT/$name.err" ||
    fail "capture $name ($*) failed: $(cat "$OUT/$name.err")"
}

same() { cmp -s "$OUT/$1.png" "$OUT/$2.png"; }

capture default
capture again
capture fog_off --keys F
capture background_off --keys K
capture textures_off --keys T
capture tick_one --ticks 1
capture tick_two --ticks 2
# In the default view the sign hides the animated cubes; with the depth test
# off (Z) they are drawn over it.
capture depth_off --keys Z
capture depth_off_frame_40 --keys Z --frames 40
capture depth_off_clock --keys Z --clock-ms 1500

size=$(identify -format '%w %h' "$OUT/default.png") || fail "default.png is not a picture"
[ "$size" = "792 566" ] || fail "default picture is $size, expected the 792x566 back buffer"
same default again || fail "two runs with the same arguments gave different pictures"
for scene in fog_off background_off textures_off tick_two depth_off; do
  same default "$scene" && fail "$scene looks exactly like the default scene"
done
same depth_off depth_off_frame_40 && fail "frame 40 looks exactly like frame 1"
same depth_off depth_off_clock && fail "the clock did not move the tumbling cube"
# The first tick re-selects the first welcome picture: nothing to see yet.
same default tick_one || fail "one timer tick changed the picture"
# Keys are handed over in order: K then K is the default scene again.
capture background_twice --keys "K K"
same default background_twice || fail "pressing K twice did not restore the scene"

# The output path is relative to where the tool was started, not to --assets.
(cd "$OUT" && "$CAPTURE" --assets "$E2E_WORK/run" --out relative.png >/dev/null) ||
  fail "capture with a relative --out failed"
same default relative || fail "relative --out did not land in the starting directory"

# expect_refusal CODE TEXT ARGS...: fails unless the tool exits with CODE,
# says TEXT on standard error and writes no picture.
expect_refusal() {
  local want=$1 text=$2 code=0
  shift 2
  rm -f "$OUT/refused.png"
  "$CAPTURE" "$@" >/dev/null 2>"$OUT/refused.err" || code=$?
  [ "$code" = "$want" ] || fail "'$*' exited with $code, expected $want"
  grep -qF -- "$text" "$OUT/refused.err" || fail "'$*' did not say '$text': $(cat "$OUT/refused.err")"
  [ ! -e "$OUT/refused.png" ] || fail "'$*' wrote a picture"
}

expect_refusal 2 "--out FILE.png is required" --frames 2
expect_refusal 2 "--frames" --frames many --out "$OUT/refused.png"
expect_refusal 2 "--frames" --frames 0 --out "$OUT/refused.png"
expect_refusal 2 "unknown option '--fps'" --fps 30 --out "$OUT/refused.png"
expect_refusal 2 "unknown key 'Enter'" --keys "K Enter" --out "$OUT/refused.png"
expect_refusal 2 "--ticks needs a value" --out "$OUT/refused.png" --ticks
expect_refusal 2 "--assets" --assets "$E2E_WORK/no-such-dir" --out "$OUT/refused.png"

# Escape ends the demonstration before its first frame.
expect_refusal 1 "quit" --assets "$E2E_WORK/run" --keys Escape --out "$OUT/refused.png"

# A missing texture is reported with the start-up message and ends the run.
mkdir -p "$E2E_WORK/partial"
cp "$E2E_WORK/run"/*.bmp "$E2E_WORK/partial/"
rm "$E2E_WORK/partial/Texture_A.bmp"
expect_refusal 1 "Couldn't load textures." --assets "$E2E_WORK/partial" --out "$OUT/refused.png"

"$CAPTURE" --help | grep -q -- "--clock-ms" || fail "--help does not list the options"
echo "ok"
