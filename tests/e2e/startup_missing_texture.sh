#!/usr/bin/env bash
# Without "Texture_C.bmp" the demo tells the user "Couldn't load textures."
# in an error box and, once the box is closed, ends with exit code 0.
. "$(dirname "$0")/lib/common.bash"

start_xvfb 24
prepare_assets Texture_C.bmp
start_demo
code=$(answer_error_boxes 30)
[ "$code" = "0" ] || fail "the demo ended with '$code', expected 0"
expected="Osterly - Error: Couldn't load textures."
[ "$(cat "$E2E_WORK/stderr")" = "$expected" ] || fail "expected exactly the report '$expected'"
[ "$(cat "$E2E_WORK/boxes")" = "1" ] || fail "saw $(cat "$E2E_WORK/boxes") error boxes on screen, expected 1"
echo "ok"
