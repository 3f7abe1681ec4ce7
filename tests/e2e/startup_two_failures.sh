#!/usr/bin/env bash
# With a texture and the background picture missing, the demo reports both,
# the textures first, each in its own box, and then ends once, with exit code 0.
. "$(dirname "$0")/lib/common.bash"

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
