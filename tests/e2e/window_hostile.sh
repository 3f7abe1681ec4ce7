#!/usr/bin/env bash
# Hostile use of the window: shrunk to 1x1, grown to 2000x1500 (larger than
# the screen) and back, moved, minimised and restored. After each step the
# demo keeps drawing, and at the end it still obeys a key and Escape ends it
# with exit code 0.
. "$(dirname "$0")/lib/common.bash"

open_demo_window
id=$E2E_WINDOW
expect_drawing "$id"
sky=$(expect_pixel_not "$id" 10 10 "0 0 0")

resize() {
  xdotool windowsize "$id" "$1" "$2"
  sleep 0.5
  expect_running "after resizing its window to $1x$2"
}

resize 1 1
resize 2000 1500
size=$(window_size "$id")
[ "$size" = "2000 1500" ] || fail "the window is '$size' after growing it"
expect_drawing "$id"
# The whole back buffer is stretched over the grown client area: the sky of
# the top-left corner and the ground at the bottom-right both show.
expect_pixel_not "$id" 20 20 "0 0 0" >/dev/null
expect_pixel_not "$id" 1990 1490 "0 0 0" >/dev/null
# A 1x1 picture may well not change; the demo must simply run on through it.
resize 1 1
sleep 0.5
resize 792 566
expect_drawing "$id"
expect_pixel "$id" 10 10 "$sky"

xdotool windowmove "$id" 300 250
sleep 0.3
xdotool windowmove "$id" -500 -400
sleep 0.3
xdotool windowmove "$id" 100 100
expect_running "after its window was moved"
expect_drawing "$id"

# Minimise and restore, twice: once as the desktop's minimise asks for it,
# once by taking the window off the screen and putting it back (without a
# window manager the first alone changes nothing).
xdotool windowminimize "$id" 2>/dev/null || true
sleep 0.3
xdotool windowunmap --sync "$id"
sleep 0.5
expect_running "while its window was minimised"
xdotool windowmap --sync "$id"
sleep 0.3
expect_drawing "$id"

# Still answering keys after all that.
press "$id" k
expect_pixel "$id" 10 10 "0 0 0"
expect_escape_ends_demo "$id"
echo "ok"
