#!/usr/bin/env bash
# The aarch64 demo, run through qemu's user-mode emulator, opens its 792x566
# window on a real X server, shows the scene (the sky of the background
# picture as the x86-64 build draws it, and frames that keep changing), takes
# keys (K turns the background off and on) and ends on Escape with exit code 0.
#   QUOREL_BIN=build/bin QUOREL_ARM64_BIN=build-arm64/bin tests/e2e/arm64/window.sh
. "$(dirname "$0")/../lib/common.bash"

: "${QUOREL_ARM64_BIN:?QUOREL_ARM64_BIN must name the bin directory of the aarch64 build}"
# Absolute paths: the programs start in other folders, and qemu's own
# /proc/self/exe for a relative path breaks once the program changes folder.
QUOREL_ARM64_BIN=$(cd "$QUOREL_ARM64_BIN" && pwd)
QUOREL_BIN=$(cd "$QUOREL_BIN" && pwd)
QEMU=${QUOREL_QEMU:-qemu-aarch64}

# The sky's colour in the top-left corner, from the x86-64 build's capture.
prepare_assets
(unset DISPLAY WAYLAND_DISPLAY
 "$QUOREL_BIN/quorel-capture" --assets "$E2E_WORK/run" --out "$E2E_WORK/reference.png" >/dev/null) ||
  fail "the x86-64 capture failed"
sky=$(pixel "$E2E_WORK/reference.png" 10 10)
[ "$sky" != "0 0 0" ] || fail "the reference capture has no sky"

start_xvfb 24
start_program "$E2E_WORK/run" "$QEMU" "$QUOREL_ARM64_BIN/quorel-demo"
# Start-up under emulation is slower: more time for the window.
id=$(wait_window "$E2E_TITLE" 60) || fail "no window named '$E2E_TITLE'"
size=$(window_size "$id")
[ "$size" = "792 566" ] || fail "client area is '$size', expected '792 566'"
expect_pixel "$id" 10 10 "$sky" 30
expect_drawing "$id" 20
press "$id" k
expect_pixel "$id" 10 10 "0 0 0" 30
press "$id" k
expect_pixel "$id" 10 10 "$sky" 30
press "$id" Escape
code=$(wait_demo_exit 30)
[ "$code" = "0" ] || fail "Escape ended the demo with '$code', expected 0"
echo "ok"
