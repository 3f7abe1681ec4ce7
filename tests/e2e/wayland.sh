#!/usr/bin/env bash
# The demo on a Wayland compositor, through SDL's Wayland driver: weston runs
# nested in the private X server (its x11 backend, software rendering), which
# gives the compositor a keyboard that xdotool can type on; its headless
# backend has none. The kiosk shell shows the demo over the whole output, so
# the frame is stretched to it. A key changes the picture and Escape ends the
# demo with exit code 0.
. "$(dirname "$0")/lib/common.bash"

start_xvfb 24
export XDG_RUNTIME_DIR="$E2E_WORK/runtime"
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
weston --backend=x11-backend.so --use-pixman --shell=kiosk-shell.so --socket=quorel-wayland \
  --width=800 --height=600 --idle-time=0 >"$E2E_WORK/weston.log" 2>&1 &
weston_pid=$!
trap 'kill $weston_pid 2>/dev/null || true; e2e_cleanup' EXIT
for i in $(seq 1 100); do
  [ -S "$XDG_RUNTIME_DIR/quorel-wayland" ] && break
  kill -0 "$weston_pid" 2>/dev/null || fail "weston did not start: $(cat "$E2E_WORK/weston.log")"
  sleep 0.1
done
# weston names its output window in a way xdotool's search does not match.
output=""
for i in $(seq 1 100); do
  output=$(xwininfo -root -tree | awk '/"Weston Compositor - screen0"/ {print $1; exit}')
  [ -n "$output" ] && break
  sleep 0.1
done
[ -n "$output" ] || fail "weston shows no output window: $(cat "$E2E_WORK/weston.log")"
# The output window takes the X keyboard focus before the demo starts. When
# the focus moves to it later, weston takes the keyboard from the demo's
# surface and, now and then, never gives it back (seen in about one run in
# seven), so the demo would get no keys at all.
xdotool windowfocus --sync "$output"

# The demo sees only the compositor: no X display, the Wayland socket.
prepare_assets
(
  unset DISPLAY
  export WAYLAND_DISPLAY=quorel-wayland
  start_demo
  echo "$E2E_DEMO_PID" >"$E2E_WORK/wayland-demo.pid"
)
E2E_DEMO_PID=$(cat "$E2E_WORK/wayland-demo.pid")
expect_running "on Wayland"

# The output shows the demo's frames: the sky of the background at the top
# left, and a picture that changes as the objects turn.
sky=$(expect_pixel_not "$output" 10 10 "0 0 0" 20)
expect_drawing "$output"

# Keys typed on the compositor's keyboard reach the demo: K takes the
# background away, so the top left turns to the black of the clear.
press "$output" k
expect_pixel "$output" 10 10 "0 0 0"
press "$output" k
expect_pixel "$output" 10 10 "$sky"
expect_escape_ends_demo "$output"
echo "ok"
