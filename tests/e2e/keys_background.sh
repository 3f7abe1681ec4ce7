#!/usr/bin/env bash
# Keys reach the settings: K turns the background picture off, so the sky in
# the top-left corner turns to the black clear colour, and K again brings it
# back. Escape then ends the demo with exit code 0.
. "$(dirname "$0")/lib/common.bash"

start_xvfb 24
prepare_assets
start_demo
id=$(wait_window "$E2E_TITLE" 20) || fail "no window named '$E2E_TITLE'"

sky=$(expect_pixel_not "$id" 10 10 "0 0 0")
press "$id" k
expect_pixel "$id" 10 10 "0 0 0"
press "$id" k
expect_pixel "$id" 10 10 "$sky"
expect_escape_ends_demo "$id"
echo "ok"
