#!/usr/bin/env bash
# The demo opens its captioned window with a 792x566 client area on a real X
# server, keeps running while a key is held down, and Escape ends it with
# exit code 0.
. "$(dirname "$0")/lib/common.bash"

open_demo_window
id=$E2E_WINDOW
size=$(window_size "$id")
[ "$size" = "792 566" ] || fail "client area is '$size', expected '792 566'"

# Holding a key repeats it; the loop must stay responsive meanwhile.
xdotool windowfocus --sync "$id"
xdotool keydown Right
sleep 1.5
xdotool keyup Right
demo_running || fail "the demo ended while a key was held"

press "$id" Escape
code=$(wait_demo_exit 10)
[ "$code" = "0" ] || fail "Escape ended the demo with '$code', expected 0"
echo "ok"
