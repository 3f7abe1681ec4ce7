#!/usr/bin/env bash
# Holding keys down for seconds (each auto-repeat is one more key press) does
# not stall the loop: frames keep coming while the key is held, the demo
# answers the next key after the release, and Escape ends it with 0.
. "$(dirname "$0")/lib/common.bash"

open_demo_window
id=$E2E_WINDOW
sky=$(expect_pixel_not "$id" 10 10 "0 0 0")
xdotool windowfocus --sync "$id"

for key in Down q; do
  xdotool keydown "$key"
  sleep 1
  expect_drawing "$id"
  sleep 1
  xdotool keyup "$key"
  expect_running "while $key was held"
done

press "$id" k
expect_pixel "$id" 10 10 "0 0 0"
press "$id" k
expect_pixel "$id" 10 10 "$sky"
expect_escape_ends_demo "$id"
echo "ok"
