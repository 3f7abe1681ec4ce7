#!/usr/bin/env bash
# A flood of key presses, 10,000 of them as fast as xdotool sends them, loses
# none: every chunk holds an odd number of K presses (K toggles the
# background), so after each chunk the sky in the top-left corner must have
# flipped between the picture and black. A lost or doubled press leaves it
# wrong. The demo keeps drawing throughout and Escape still ends it with 0.
. "$(dirname "$0")/lib/common.bash"

open_demo_window
id=$E2E_WINDOW
sky=$(expect_pixel_not "$id" 10 10 "0 0 0")
xdotool windowfocus --sync "$id"

# Chunks of different sizes, 10,000 presses in all. Each mixes in keys that
# change nothing (H, J, the left arrow) among the K presses.
sizes=(1001 1999 501 2499 999 1001 1999 1)
on=1
sent=0
for n in "${sizes[@]}"; do
  keys=()
  for ((i = 0; i < n; i++)); do keys+=(k); done
  keys+=(h j Left)
  sent=$((sent + ${#keys[@]}))
  xdotool key --delay 0 "${keys[@]}"
  on=$((1 - on))
  if [ "$on" = "1" ]; then
    expect_pixel "$id" 10 10 "$sky" 20
  else
    expect_pixel "$id" 10 10 "0 0 0" 20
  fi
  expect_running "during the flood of keys"
done
[ "$sent" -ge 10000 ] || fail "only $sent keys were sent"
expect_drawing "$id"
expect_escape_ends_demo "$id"
echo "ok ($sent key presses)"
