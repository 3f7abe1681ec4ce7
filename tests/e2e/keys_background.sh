#!/usr/bin/env bash
# Keys reach the settings: K turns the background picture off, so the sky in
# the top-left corner turns to the black clear colour, and K again brings it
# back. Escape then ends the demo with exit code 0.
. "$(dirname "$0")/lib/common.bash"

open_demo_window
id=$E2E_WINDOW

sky=$(expect_pixel_not "$id" 10 10 "0 0 0")
press "$id" k
expect_pixel "$id" 10 10 "0 0 0"
press "$id" k
expect_pixel "$id" 10 10 "$sky"
expect_escape_ends_demo "$id"
echo "ok"
