#!/usr/bin/env bash
# On a desktop that scales, the window appears at the desktop's scale: its
# client area is the program's 792x566 times the scale of Xft.dpi (or of
# GDK_SCALE, which wins), and the whole frame is stretched over it; at a
# whole multiple every pixel becomes an even block.
. "$(dirname "$0")/lib/common.bash"

start_xvfb 24
# A client that stays connected: when the last one leaves, the X server
# resets and forgets the root window's resources.
xprop -root -spy _XKB_RULES_NAMES >/dev/null 2>&1 &
keeper=$!
trap 'kill $keeper 2>/dev/null || true; e2e_cleanup' EXIT
prepare_assets

# run_scaled DPI GDK_SCALE W H: the window's client area under that setting.
run_scaled() {
  xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "$(printf 'Xft.dpi:\t%s\n' "$1")"
  if [ -n "$2" ]; then export GDK_SCALE=$2; else unset GDK_SCALE; fi
  start_demo
  E2E_WINDOW=$(wait_window "$E2E_TITLE" 20) || fail "no window named '$E2E_TITLE'"
  local size
  size=$(window_size "$E2E_WINDOW")
  [ "$size" = "$3 $4" ] || fail "Xft.dpi $1, GDK_SCALE '$2': the client area is '$size', expected '$3 $4'"
  expect_drawing "$E2E_WINDOW"
}

run_scaled 144 "" 1188 849
# The whole frame shows: sky at the top left, ground at the bottom right.
expect_pixel_not "$E2E_WINDOW" 10 10 "0 0 0" >/dev/null
expect_pixel_not "$E2E_WINDOW" 1178 839 "0 0 0" >/dev/null
expect_escape_ends_demo "$E2E_WINDOW"

run_scaled 96 2 1584 1132
# Blocks of 2x2: the top-left corner (sky, clouds and the still pillar)
# sampled down to every other pixel and up again is the same picture.
screenshot "$E2E_WINDOW" "$E2E_WORK/scaled.png"
convert "$E2E_WORK/scaled.png" -crop 400x300+0+0 +repage "$E2E_WORK/corner.png"
convert "$E2E_WORK/corner.png" -sample 50% -sample 200% "$E2E_WORK/blocks.png"
diff=$(compare -metric AE "$E2E_WORK/corner.png" "$E2E_WORK/blocks.png" null: 2>&1 || true)
[ "$diff" = "0" ] || fail "at scale 2 the picture is not made of 2x2 blocks ($diff pixels differ)"
expect_escape_ends_demo "$E2E_WINDOW"
echo "ok"
