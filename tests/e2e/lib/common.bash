# Shared by the end-to-end tests: a private Xvfb server, the demo started in a
# scratch directory with its bitmaps, window lookup, keys, screenshots and
# pixel reads. Sourced by each tests/e2e/*.sh.
set -euo pipefail

: "${QUOREL_BIN:?QUOREL_BIN must name the bin directory of the build}"
E2E_TITLE="RT417 Project Quorel Demo"
E2E_WORK=$(mktemp -d)
E2E_XVFB_PID=""
E2E_DEMO_PID=""
E2E_KEEPER_PID=""

e2e_cleanup() {
  if [ -n "$E2E_DEMO_PID" ] && [ ! -e "$E2E_WORK/demo.exit" ]; then
    kill "$E2E_DEMO_PID" 2>/dev/null || true
    local i
    for i in $(seq 1 40); do
      [ -e "$E2E_WORK/demo.exit" ] && break
      sleep 0.05
    done
    kill -9 "$E2E_DEMO_PID" 2>/dev/null || true
  fi
  [ -n "$E2E_KEEPER_PID" ] && wait "$E2E_KEEPER_PID" 2>/dev/null || true
  if [ -n "$E2E_XVFB_PID" ]; then
    kill "$E2E_XVFB_PID" 2>/dev/null || true
    wait "$E2E_XVFB_PID" 2>/dev/null || true
  fi
  rm -rf "$E2E_WORK"
}
trap e2e_cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  if [ -f "$E2E_WORK/stderr" ]; then
    echo "--- demo stderr:" >&2
    cat "$E2E_WORK/stderr" >&2
  fi
  if [ -e "$E2E_WORK/demo.exit" ]; then
    echo "--- the demo had ended with exit code $(cat "$E2E_WORK/demo.exit")" >&2
  fi
  exit 1
}

# Starts a private Xvfb with the given colour depth (default 24). The server
# picks a free display number itself (-displayfd), so tests running at the
# same time, or a server of a previous test still shutting down, never share
# a display. -noreset: by default the server resets whenever its last
# client leaves, and a client connecting during the reset is refused; the
# probes below (xwininfo, xdotool) leave all the time, so without it the demo
# could find no display at its start.
start_xvfb() {
  local depth=${1:-24}
  local fifo="$E2E_WORK/displayfd"
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 "1280x1024x$depth" -nolisten tcp -noreset 3>"$fifo" >"$E2E_WORK/xvfb.log" 2>&1 &
  E2E_XVFB_PID=$!
  local n=""
  read -r -t 20 n <"$fifo" || true
  rm -f "$fifo"
  [ -n "$n" ] || fail "could not start Xvfb: $(cat "$E2E_WORK/xvfb.log")"
  export DISPLAY=":$n"
  local i
  for i in $(seq 1 100); do
    xwininfo -root >/dev/null 2>&1 && return 0
    kill -0 "$E2E_XVFB_PID" 2>/dev/null || break
    sleep 0.05
  done
  fail "Xvfb on $DISPLAY does not answer"
}

# Copies the ten bitmaps into a scratch directory, leaving out any named.
prepare_assets() {
  mkdir -p "$E2E_WORK/run"
  local f skip name
  for f in "$QUOREL_BIN"/*.bmp; do
    name=$(basename "$f")
    skip=0
    for s in "$@"; do [ "$name" = "$s" ] && skip=1; done
    [ $skip -eq 1 ] || cp "$f" "$E2E_WORK/run/"
  done
}

# Starts the demo in the scratch directory, in the background (see
# start_program).
start_demo() {
  start_program "$E2E_WORK/run" "$QUOREL_BIN/quorel-demo" "$@"
}

# Starts program $2 (with the arguments after it) in folder $1, in the
# background, as the demo under test. A small keeper shell waits for it and
# writes its exit status to a file: the status must be readable from command
# substitutions too, and a subshell cannot wait for a process its parent
# started (bash then reports -1, not the real code).
start_program() {
  local folder=$1
  shift
  rm -f "$E2E_WORK/demo.pid" "$E2E_WORK/demo.exit"
  (
    cd "$folder"
    "$@" 2>"$E2E_WORK/stderr" &
    echo $! >"$E2E_WORK/demo.pid"
    code=0
    wait $! || code=$?
    echo "$code" >"$E2E_WORK/demo.exit.tmp"
    mv "$E2E_WORK/demo.exit.tmp" "$E2E_WORK/demo.exit"
  ) &
  E2E_KEEPER_PID=$!
  local i
  for i in $(seq 1 100); do
    [ -s "$E2E_WORK/demo.pid" ] && break
    sleep 0.02
  done
  E2E_DEMO_PID=$(cat "$E2E_WORK/demo.pid")
}

# True while the demo is still running.
demo_running() {
  [ ! -e "$E2E_WORK/demo.exit" ] && kill -0 "$E2E_DEMO_PID" 2>/dev/null
}

# Prints the id of the first window whose name is exactly $1, waiting up to $2 seconds.
wait_window() {
  local name=$1 timeout=${2:-20} i id
  for i in $(seq 1 $((timeout * 10))); do
    id=$(xdotool search --name "^${name}\$" 2>/dev/null | head -n 1 || true)
    if [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# The usual start: a 24-bit display, the bitmaps, the demo, and its window's
# id in E2E_WINDOW (set here, not printed: a subshell would lose the display).
open_demo_window() {
  start_xvfb 24
  prepare_assets
  start_demo
  E2E_WINDOW=$(wait_window "$E2E_TITLE" 20) || fail "no window named '$E2E_TITLE'"
}

# Prints "width height" of a window's inside.
window_size() {
  xwininfo -id "$1" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}'
}

# Sends keys (xdotool names) to the demo window as real key events.
press() {
  local id=$1
  shift
  xdotool windowfocus --sync "$id" 2>/dev/null || xdotool windowfocus "$id"
  local k
  for k in "$@"; do
    xdotool key --delay 30 "$k"
  done
}

# Waits up to $1 seconds for the demo to end; prints its exit code, or
# "timeout". Works inside $(...) as well.
wait_demo_exit() {
  local timeout=${1:-10} i
  for i in $(seq 1 $((timeout * 20))); do
    if [ -e "$E2E_WORK/demo.exit" ]; then
      cat "$E2E_WORK/demo.exit"
      return 0
    fi
    sleep 0.05
  done
  echo "timeout"
}

# Saves a screenshot of a window to a PNG file.
screenshot() {
  import -window "$1" "$2"
}

# Prints "r g b" of a pixel of a PNG file.
pixel() {
  convert "$1" -format "%[fx:int(255*p{$2,$3}.r+.5)] %[fx:int(255*p{$2,$3}.g+.5)] %[fx:int(255*p{$2,$3}.b+.5)]" info:
}

# Prints "r g b" of one pixel of a window, from a fresh screenshot.
window_pixel() {
  local shot="$E2E_WORK/pixel.png"
  screenshot "$1" "$shot" 2>/dev/null || return 1
  pixel "$shot" "$2" "$3"
}

# Waits up to $5 seconds (default 10) until pixel ($2, $3) of window $1 reads
# "$4" ("r g b"); then checks it still does a moment later, so a state that
# only passes by does not count. Fails the test otherwise.
expect_pixel() {
  local id=$1 x=$2 y=$3 want=$4 timeout=${5:-10} got="" i
  for i in $(seq 1 $((timeout * 4))); do
    got=$(window_pixel "$id" "$x" "$y" || true)
    if [ "$got" = "$want" ]; then
      sleep 0.3
      got=$(window_pixel "$id" "$x" "$y" || true)
      [ "$got" = "$want" ] && return 0
    fi
    sleep 0.25
  done
  fail "pixel ($x, $y) reads '$got', expected '$want'"
}

# Waits up to $5 seconds (default 10) until pixel ($2, $3) of window $1 no
# longer reads "$4". Prints what it reads then.
expect_pixel_not() {
  local id=$1 x=$2 y=$3 unwanted=$4 timeout=${5:-10} got="" i
  for i in $(seq 1 $((timeout * 4))); do
    got=$(window_pixel "$id" "$x" "$y" || true)
    if [ -n "$got" ] && [ "$got" != "$unwanted" ]; then
      echo "$got"
      return 0
    fi
    sleep 0.25
  done
  fail "pixel ($x, $y) still reads '$unwanted'"
}

# Succeeds when the window's picture changes within $2 seconds (default 5):
# the demo animates every frame, so a changing picture means frames are
# still being drawn and shown.
expect_drawing() {
  local id=$1 timeout=${2:-5} first="" now="" i
  first=$(screenshot "$id" "$E2E_WORK/a.png" 2>/dev/null && identify -format '%#' "$E2E_WORK/a.png" || true)
  for i in $(seq 1 $((timeout * 5))); do
    sleep 0.2
    now=$(screenshot "$id" "$E2E_WORK/b.png" 2>/dev/null && identify -format '%#' "$E2E_WORK/b.png" || true)
    [ -n "$first" ] && [ -n "$now" ] && [ "$now" != "$first" ] && return 0
    [ -n "$first" ] || first=$now
  done
  fail "the window's picture did not change for $timeout seconds: no frames are drawn"
}

# Fails unless the demo is still running.
expect_running() {
  demo_running || fail "the demo ended $*"
}

# Presses Escape on the demo window and expects exit code 0.
expect_escape_ends_demo() {
  press "$1" Escape
  local code
  code=$(wait_demo_exit 10)
  [ "$code" = "0" ] || fail "Escape ended the demo with '$code', expected 0"
}

# Answers each error box the way a user does, with Return on the focused box,
# until the demo ends; prints the demo's exit code. The texts the boxes showed
# are the demo's standard error lines; the number of boxes seen goes to
# $E2E_WORK/boxes.
answer_error_boxes() {
  local timeout=${1:-30} i id seen=""
  for i in $(seq 1 $((timeout * 10))); do
    demo_running || break
    id=$(xdotool search --onlyvisible --name '^Osterly - Error$' 2>/dev/null | head -n 1 || true)
    if [ -n "$id" ]; then
      case " $seen " in *" $id "*) ;; *) seen="$seen $id" ;; esac
      timeout 2 xdotool windowfocus --sync "$id" 2>/dev/null || true
      xdotool key --clearmodifiers Return 2>/dev/null || true
      sleep 0.3
    fi
    sleep 0.1
  done
  echo $seen | wc -w >"$E2E_WORK/boxes"
  wait_demo_exit 10
}
