#!/usr/bin/env bash
# On a 16-bit display the demo says it needs the 32-bit display mode and, once
# the box is closed, ends with exit code 0 without drawing a frame.
. "$(dirname "$0")/lib/common.bash"

start_xvfb 16
prepare_assets
start_demo
code=$(answer_error_boxes 30)
[ "$code" = "0" ] || fail "the demo ended with '$code', expected 0"
expected="Osterly - Error: This application requires the 32-bit display mode."
[ "$(cat "$E2E_WORK/stderr")" = "$expected" ] || fail "expected exactly the report '$expected'"
[ "$(cat "$E2E_WORK/boxes")" = "1" ] || fail "saw $(cat "$E2E_WORK/boxes") error boxes on screen, expected 1"
echo "ok"
