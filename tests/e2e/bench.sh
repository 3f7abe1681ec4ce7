#!/usr/bin/env bash
# quorel-bench end to end, with no display, in short runs: both modes end
# with their summary line, the paced one presents at most one frame per
# 1/60 s, --reuse reaches the device, and keys and bad options behave. No
# figure is judged here: the runs are far too short and the machine is shared.
. "$(dirname "$0")/lib/common.bash"

unset DISPLAY WAYLAND_DISPLAY
BENCH="$QUOREL_BIN/quorel-bench"
OUT="$E2E_WORK/out"
mkdir -p "$OUT"
prepare_assets

# bench NAME [options...]: runs the bench into $OUT/NAME.out.
bench() {
  local name=$1
  shift
  "$BENCH" --assets "$E2E_WORK/run" "$@" >"$OUT/$name.out" 2>"$OUT/$name.err" ||
    fail "bench $name ($*) failed: $(cat "$OUT/$name.err")"
}
last_line() { tail -n 1 "$OUT/$1.out"; }
# field NAME KEY: the number after "KEY " in the output of run NAME.
field() { sed -n "s/.*$2 \([0-9][0-9]*\).*/\1/p" "$OUT/$1.out" | head -n 1; }

bench frames --frames 20 --warmup 2 --keys "K"
last_line frames | grep -Eq '^frame_ms=[0-9]+\.[0-9]{3} floor_ms=[0-9]+\.[0-9]{3} ratio=[0-9]+\.[0-9]{2} threads=[0-9]+$' ||
  fail "unpaced run ended with '$(last_line frames)'"
grep -q "1 key(s).*reuse off" "$OUT/frames.out" || fail "the unpaced run does not say reuse is off by default"

bench paced --paced 0.5 --warmup 2 --keys "Up Up Space"
last_line paced | grep -Eq '^paced_cpu_ms=[0-9]+\.[0-9]{3} floor_ms=[0-9]+\.[0-9]{3} ratio=[0-9]+\.[0-9]{2}$' ||
  fail "paced run ended with '$(last_line paced)'"
grep -q "3 key(s).*reuse the device's default" "$OUT/paced.out" || fail "the paced run does not leave reuse to the device"
frames=$(field paced "frames presented")
# Frames start on 1/60 s boundaries of the half second: at most 30.
[ -n "$frames" ] && [ "$frames" -ge 1 ] && [ "$frames" -le 30 ] ||
  fail "0.5 s paced at 60 Hz presented '${frames}' frames"

# With reuse off every band is drawn.
bench paced_off --paced 0.2 --warmup 0 --reuse off
grep -q "reuse off" "$OUT/paced_off.out" || fail "--reuse off was not taken"
[ "$(field paced_off "drawn")" -gt 0 ] && grep -q "kept 0 " "$OUT/paced_off.out" ||
  fail "with --reuse off: $(grep bands "$OUT/paced_off.out")"

# expect_refusal CODE TEXT ARGS...: fails unless the bench exits with CODE and
# says TEXT on standard error.
expect_refusal() {
  local want=$1 text=$2 code=0
  shift 2
  "$BENCH" "$@" >/dev/null 2>"$OUT/refused.err" || code=$?
  [ "$code" = "$want" ] || fail "'$*' exited with $code, expected $want"
  grep -qF -- "$text" "$OUT/refused.err" || fail "'$*' did not say '$text': $(cat "$OUT/refused.err")"
}
expect_refusal 2 "--paced" --paced 0
expect_refusal 2 "--frames and --paced" --paced 1 --frames 10
expect_refusal 2 "--reuse takes on or off" --reuse maybe
expect_refusal 2 "unknown key 'Enter'" --keys "Up Enter"
# Escape ends the demonstration before its first measured frame.
expect_refusal 1 "quit" --assets "$E2E_WORK/run" --paced 0.2 --keys Escape

"$BENCH" --help | grep -q -- "--paced SECONDS" || fail "--help does not list --paced"
echo "ok"
