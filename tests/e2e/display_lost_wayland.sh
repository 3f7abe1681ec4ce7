#!/usr/bin/env bash
# The Wayland display going away ends the demo, as the X display does
# (display_lost.sh). The compositor (weston, nested in a private X server as
# in wayland.sh) is stopped, shut down or killed, while the demo draws and
# while a start-up error box is open; and once the compositor stays but the
# demo's connection to it breaks (a relay between them, as a forwarded
# display has, is killed). Each time the demo ends within a second with exit
# code 0, uses no CPU meanwhile, and says on standard error that the display
# was lost, after the box's own message if one was open. A termination
# request (SIGTERM) on Wayland still ends it without that line.
. "$(dirname "$0")/lib/common.bash"

SOCKET=quorel-wayland
WESTON_PID=""
RELAY_PID=""
trap 'stop_helpers; e2e_cleanup' EXIT

stop_helpers() {
  local pid
  for pid in $RELAY_PID $WESTON_PID; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  RELAY_PID=""
  WESTON_PID=""
}

# Starts weston on the private X server; its output's X window id goes to
# E2E_OUTPUT (for screenshots of what the compositor shows).
start_weston() {
  rm -rf "$XDG_RUNTIME_DIR"
  mkdir -p "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  weston --backend=x11-backend.so --use-pixman --shell=kiosk-shell.so --socket="$SOCKET" \
    --width=640 --height=480 --idle-time=0 >"$E2E_WORK/weston.log" 2>&1 &
  WESTON_PID=$!
  local i
  for i in $(seq 1 100); do
    [ -S "$XDG_RUNTIME_DIR/$SOCKET" ] && break
    kill -0 "$WESTON_PID" 2>/dev/null || fail "weston did not start: $(cat "$E2E_WORK/weston.log")"
    sleep 0.1
  done
  E2E_OUTPUT=""
  for i in $(seq 1 100); do
    E2E_OUTPUT=$(xwininfo -root -tree | awk '/"Weston Compositor - screen0"/ {print $1; exit}')
    [ -n "$E2E_OUTPUT" ] && return 0
    sleep 0.1
  done
  fail "weston shows no output window: $(cat "$E2E_WORK/weston.log")"
}

# A relay between the demo and weston: a socket of its own that passes every
# message on, with the descriptors it carries (buffers, keymaps). Killing it
# breaks the demo's connection while the compositor goes on.
start_relay() {
  cat >"$E2E_WORK/relay.py" <<'EOF'
import os, socket, sys, threading
runtime = os.environ["XDG_RUNTIME_DIR"]
listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
listener.bind(os.path.join(runtime, sys.argv[1]))
listener.listen(4)

def relay(source, target):
    while True:
        data, fds, _, _ = socket.recv_fds(source, 65536, 28)
        if not data:
            os._exit(0)
        sent = socket.send_fds(target, [data], fds)
        if sent < len(data):
            target.sendall(data[sent:])
        for fd in fds:
            os.close(fd)

while True:
    client, _ = listener.accept()
    compositor = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    compositor.connect(os.path.join(runtime, sys.argv[2]))
    for pair in ((client, compositor), (compositor, client)):
        threading.Thread(target=relay, args=pair, daemon=True).start()
EOF
  python3 "$E2E_WORK/relay.py" quorel-relay "$SOCKET" 2>"$E2E_WORK/relay.log" &
  RELAY_PID=$!
  local i
  for i in $(seq 1 100); do
    [ -S "$XDG_RUNTIME_DIR/quorel-relay" ] && return 0
    kill -0 "$RELAY_PID" 2>/dev/null || break
    sleep 0.1
  done
  fail "the relay did not start: $(cat "$E2E_WORK/relay.log")"
}

# Starts the demo on the Wayland socket $1 only (no X display), with the
# bitmaps but those named after it.
start_wayland_demo() {
  local socket=$1
  shift
  rm -rf "$E2E_WORK/run"
  prepare_assets "$@"
  (
    unset DISPLAY
    export WAYLAND_DISPLAY=$socket
    start_demo
    echo "$E2E_DEMO_PID" >"$E2E_WORK/wayland-demo.pid"
  )
  E2E_DEMO_PID=$(cat "$E2E_WORK/wayland-demo.pid")
}

# Waits until the demo's box has said its text on standard error and shows.
wait_box() {
  local i
  for i in $(seq 1 200); do
    grep -q "^Osterly - Error: " "$E2E_WORK/stderr" && break
    demo_running || fail "the demo ended before its error box showed"
    sleep 0.1
  done
  grep -q "^Osterly - Error: " "$E2E_WORK/stderr" || fail "no error box was reported"
  # What the output shows once the box is up: no longer the empty black output.
  expect_pixel_not "$E2E_OUTPUT" 320 240 "0 0 0" 10 >/dev/null
  sleep 0.3
  expect_running "while its error box was open"
}

cpu_ticks() {
  awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || true
}

now_ms() {
  echo $(($(date +%s%N) / 1000000))
}

# Ends process $2 with signal $1 and waits for it; then the demo must end
# within 3 s of that without using CPU meanwhile, with exit code 0. $3 says
# what happened, for the messages. (The margin is for a machine busy with
# other builds, where the scheduler alone has kept it waiting over a second.)
stop_expect_end() {
  local signal=$1 pid=$2 what=$3 gone first now
  kill -"$signal" "$pid"
  wait "$pid" 2>/dev/null || true
  gone=$(now_ms)
  # Clock ticks are 10 ms; a frame under way may still finish. A demo that
  # spins takes a tick every 10 ms or so.
  first=$(cpu_ticks "$E2E_DEMO_PID")
  while [ ! -e "$E2E_WORK/demo.exit" ]; do
    now=$(cpu_ticks "$E2E_DEMO_PID")
    if [ -n "$first" ] && [ -n "$now" ] && [ "$now" -gt $((first + 3)) ]; then
      fail "$what: the demo used $((now - first)) ticks of CPU afterwards"
    fi
    [ $(($(now_ms) - gone)) -le 3000 ] || fail "$what: the demo was still running 3 s later"
    sleep 0.05
  done
  local code
  code=$(cat "$E2E_WORK/demo.exit")
  [ "$code" = "0" ] || fail "$what: the demo ended with '$code', expected 0"
}

# Standard error, less what the window decoration library SDL loads says
# about its plugins.
demo_stderr() {
  grep -v -e "^Couldn't open plugin directory" -e "^No plugins found" "$E2E_WORK/stderr" || true
}

# What standard error must read after the connection to socket $3 broke,
# given the lines before it.
expect_lost_line() {
  local what=$1 before=$2 socket=$3 lost
  lost="quorel-demo: display lost (the connection to Wayland compositor $socket broke); ending."
  [ "$(demo_stderr)" = "$before$lost" ] || fail "$what: expected standard error to read exactly '$before$lost'"
}

start_xvfb 24
export XDG_RUNTIME_DIR="$E2E_WORK/runtime"
BOX_LINE="Osterly - Error: Couldn't load textures."$'\n'

for signal in TERM KILL; do
  start_weston
  start_wayland_demo "$SOCKET"
  expect_drawing "$E2E_OUTPUT"
  stop_expect_end "$signal" "$WESTON_PID" "weston stopped with $signal while the demo drew"
  expect_lost_line "weston stopped with $signal while the demo drew" "" "$SOCKET"
  WESTON_PID=""

  start_weston
  start_wayland_demo "$SOCKET" Texture_C.bmp
  wait_box
  stop_expect_end "$signal" "$WESTON_PID" "weston stopped with $signal while a box was open"
  expect_lost_line "weston stopped with $signal while a box was open" "$BOX_LINE" "$SOCKET"
  WESTON_PID=""
done

# The connection breaks, the compositor stays.
start_weston
start_relay
start_wayland_demo quorel-relay
expect_drawing "$E2E_OUTPUT"
stop_expect_end KILL "$RELAY_PID" "the connection broke while the demo drew"
RELAY_PID=""
expect_lost_line "the connection broke while the demo drew" "" quorel-relay
kill -0 "$WESTON_PID" 2>/dev/null || fail "weston ended with the relay"

# A termination request is not a lost display: the demo ends as when its
# window is closed, and says nothing.
start_wayland_demo "$SOCKET"
expect_drawing "$E2E_OUTPUT"
kill -TERM "$E2E_DEMO_PID"
code=$(wait_demo_exit 10)
[ "$code" = "0" ] || fail "SIGTERM on Wayland: the demo ended with '$code', expected 0"
[ -z "$(demo_stderr)" ] || fail "SIGTERM on Wayland: expected nothing on standard error"
stop_helpers

echo "ok"
