#!/usr/bin/env bash
# With a texture and the background picture missing, the demo reports both,
# the textures first, each in its own box, and then ends once, with exit code 0.
. "$(dirname "$0")/lib/common.bash"

# Answers each error box the way a user does, with Return on the focused box,
# until the demo ends; prints the demo's exit code. The texts the boxes showed
# are the demo's standard error lines; the number of boxes seen goes to
# $E2E_WORK/boxes.
answer_error_boxes() {
  local timeout=${1:-30} i id seen=""
  for i in $(seq 1 $((timeout * 10))); do
    kill -0 "$E2E_DEMO_PID" 2>/dev/null || break
    id=$(xdotool search --onlyvisible --name '^Osterly - Error$' 2>/dev/null | head -n 1 || true)
    if [ -n "$id" ]; then
      case " $seen " in *" $id "*) ;; *) seen="$seen $id" ;; esac
      timeout 2 xdotool windowfocus --sync "$id" 2>/dev/null || true
      xdotool key --clearmodifiers Return 2>/dev/null || true
      sleep 0.3
    fi
    sleep 0.1
  done
  echo $seen | wc -w >"$E2E_WORK/boxes"
  wait_demo_exit 10
}

start_xvfb 24
prepare_assets Texture_C.bmp Background.bmp
start_demo
code=$(answer_error_boxes 40)
[ "$code" = "0" ] || fail "the demo ended with '$code', expected 0"
expected="Osterly - Error: Couldn't load textures.
Osterly - Error: Couldn't load background bitmap."
[ "$(cat "$E2E_WORK/stderr")" = "$expected" ] || fail "expected exactly the two reports, in order"
[ "$(cat "$E2E_WORK/boxes")" = "2" ] || fail "saw $(cat "$E2E_WORK/boxes") error boxes on screen, expected 2"
echo "ok"
