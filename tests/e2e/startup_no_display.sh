#!/usr/bin/env bash
# Without a usable display the demo does not run on unseen: its start-up says
# it cannot determine the display mode and it ends with exit code 0, after
# one line that names what it looked at. An invisible driver is used only
# when SDL_VIDEODRIVER asks for it.
. "$(dirname "$0")/lib/common.bash"

prepare_assets
unset WAYLAND_DISPLAY SDL_VIDEODRIVER
export XDG_RUNTIME_DIR="$E2E_WORK/runtime"  # no Wayland socket in it
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
report="Osterly - Error: Couldn't determine display mode."

# expect_no_display WHAT: the demo, started with the environment set up by
# the caller, ends at once through the display-mode failure.
expect_no_display() {
  start_demo
  local code
  code=$(wait_demo_exit 10)
  [ "$code" = "0" ] || fail "$1: the demo ended with '$code', expected 0"
  local lines
  lines=$(wc -l <"$E2E_WORK/stderr")
  [ "$lines" = "2" ] || fail "$1: expected two lines on standard error, got $lines"
  head -n 1 "$E2E_WORK/stderr" | grep -q '^quorel-demo: no display found; looked at DISPLAY.*WAYLAND_DISPLAY' ||
    fail "$1: the first line does not say that no display was found"
  [ "$(tail -n 1 "$E2E_WORK/stderr")" = "$report" ] || fail "$1: the start-up did not report '$report'"
}

unset DISPLAY
expect_no_display "DISPLAY unset"
grep -q 'DISPLAY (not set), WAYLAND_DISPLAY (not set)' "$E2E_WORK/stderr" ||
  fail "the line does not say which variables were unset"

# A display that names no server: the line says which, and why SDL refused it.
export DISPLAY=:4093
expect_no_display "DISPLAY names no server"
grep -q 'DISPLAY=:4093,.*x11' "$E2E_WORK/stderr" || fail "the line does not name DISPLAY=:4093 and the driver tried"

# Asked for by name, the invisible driver runs the demo: it keeps running.
unset DISPLAY
export SDL_VIDEODRIVER=dummy
start_demo
sleep 2
demo_running || fail "the demo did not run on SDL_VIDEODRIVER=dummy"
[ ! -s "$E2E_WORK/stderr" ] || fail "the dummy driver run said: $(cat "$E2E_WORK/stderr")"
kill "$E2E_DEMO_PID"
echo "ok"
