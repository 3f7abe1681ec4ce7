#!/usr/bin/env bash
# Under a real window manager the demo's window (WS_OVERLAPPEDWINDOW) can be
# maximised, restored, minimised and brought back: the frame is stretched
# over whatever client area the window has, and the demo keeps drawing and
# answering keys throughout.
. "$(dirname "$0")/lib/common.bash"

start_xvfb 24
openbox --sm-disable --config-file /dev/null >"$E2E_WORK/wm.log" 2>&1 &
wm_pid=$!
trap 'kill $wm_pid 2>/dev/null || true; e2e_cleanup' EXIT
for i in $(seq 1 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.05
done
prepare_assets
start_demo
id=$(wait_window "$E2E_TITLE" 20) || fail "no window named '$E2E_TITLE'"
expect_drawing "$id"
sky=$(expect_pixel_not "$id" 10 10 "0 0 0")

# expect_size W H: waits until the client area is W x H.
expect_size() {
  local size="" i
  for i in $(seq 1 50); do
    size=$(window_size "$id")
    [ "$size" = "$1 $2" ] && return 0
    sleep 0.1
  done
  fail "the client area is '$size', expected '$1 $2'"
}

# expect_map_state STATE: waits until xwininfo reports the window's map state.
expect_map_state() {
  local state="" i
  for i in $(seq 1 50); do
    state=$(xwininfo -id "$id" | awk '/Map State:/ {print $3}')
    [ "$state" = "$1" ] && return 0
    sleep 0.1
  done
  fail "the window's map state is '$state', expected '$1'"
}

wmctrl -i -r "$id" -b add,maximized_vert,maximized_horz
for i in $(seq 1 50); do
  read -r w h < <(window_size "$id")
  [ "$w" -gt 1200 ] && [ "$h" -gt 900 ] && break
  sleep 0.1
done
[ "$w" -gt 1200 ] && [ "$h" -gt 900 ] || fail "maximised, the client area is only ${w}x$h"
expect_drawing "$id"
# The whole back buffer is stretched over the maximised client area: the sky
# at the top left and the ground at the bottom right both show.
expect_pixel_not "$id" 10 10 "0 0 0" >/dev/null
expect_pixel_not "$id" $((w - 10)) $((h - 10)) "0 0 0" >/dev/null

wmctrl -i -r "$id" -b remove,maximized_vert,maximized_horz
expect_size 792 566
expect_drawing "$id"
expect_pixel "$id" 10 10 "$sky"

# Minimised by the window manager, the window leaves the screen and the demo
# runs on; activated again, it shows and draws.
xdotool windowminimize "$id"
expect_map_state IsUnMapped
sleep 0.5
expect_running "while its window was minimised"
wmctrl -i -a "$id"
expect_map_state IsViewable
expect_size 792 566
expect_drawing "$id"

press "$id" k
expect_pixel "$id" 10 10 "0 0 0"
expect_escape_ends_demo "$id"
echo "ok"
