#!/usr/bin/env bash
# The display going away ends the demo. The X server is stopped (shut down,
# or killed as in a crash) while the demo draws, and while a start-up error
# box is open; each time the demo ends within 2 s with exit code 0, uses no
# CPU once the server is gone, says on standard error that the display was
# lost (and nothing else besides the box's own message), and leaves no
# shared memory segment behind.
. "$(dirname "$0")/lib/common.bash"

BOX_TITLE="Osterly - Error"

# CPU time (user + system, in clock ticks) of process $1; empty once it is gone.
cpu_ticks() {
  awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || true
}

# Milliseconds on a monotonic-enough clock, for the 2 s limit.
now_ms() {
  echo $(($(date +%s%N) / 1000000))
}

# Stops the X server with signal $1, waits until it is gone, then expects the
# demo to end within 2 s of the signal without using CPU meanwhile. $2 says
# what the demo was doing, for the messages.
stop_server_expect_end() {
  local signal=$1 what=$2 sent first now code
  sent=$(now_ms)
  kill -"$signal" "$E2E_XVFB_PID"
  wait "$E2E_XVFB_PID" 2>/dev/null || true
  E2E_XVFB_PID=""
  # Clock ticks are 10 ms; the frame under way when the server went can
  # still finish. A demo that spins takes a tick every 10 ms or so.
  first=$(cpu_ticks "$E2E_DEMO_PID")
  while [ ! -e "$E2E_WORK/demo.exit" ]; do
    now=$(cpu_ticks "$E2E_DEMO_PID")
    if [ -n "$first" ] && [ -n "$now" ] && [ "$now" -gt $((first + 3)) ]; then
      fail "$what: the demo used $((now - first)) ticks of CPU after the server ($signal) had gone"
    fi
    [ $(($(now_ms) - sent)) -le 2000 ] ||
      fail "$what: the demo was still running 2 s after the server was stopped with $signal"
    sleep 0.05
  done
  code=$(cat "$E2E_WORK/demo.exit")
  [ "$code" = "0" ] || fail "$what: the demo ended with '$code' after the server ($signal) went, expected 0"
  if ipcs -m -p | awk -v pid="$E2E_DEMO_PID" '$3 == pid {found = 1} END {exit !found}'; then
    fail "$what: a shared memory segment of the demo outlived it"
  fi
}

# What standard error must read after a loss, given the lines before it.
expect_stderr() {
  local what=$1 before=$2 lost
  lost="quorel-demo: display lost (the connection to X server $DISPLAY broke); ending."
  [ "$(cat "$E2E_WORK/stderr")" = "$before$lost" ] ||
    fail "$what: expected standard error to read exactly '$before$lost'"
}

for signal in TERM KILL; do
  # While the demo draws.
  rm -rf "$E2E_WORK/run"
  open_demo_window
  expect_drawing "$E2E_WINDOW"
  stop_server_expect_end "$signal" "while drawing"
  expect_stderr "while drawing" ""

  # While a start-up error box is open (a texture is missing).
  rm -rf "$E2E_WORK/run"
  start_xvfb 24
  prepare_assets Texture_C.bmp
  start_demo
  wait_window "$BOX_TITLE" 20 >/dev/null || fail "no error box appeared"
  sleep 0.3
  expect_running "while its error box was open"
  stop_server_expect_end "$signal" "while a box was open"
  expect_stderr "while a box was open" "$BOX_TITLE: Couldn't load textures."$'\n'
done
echo "ok"
