# Shared by the end-to-end tests: a private Xvfb server, the demo started in a
# scratch directory with its bitmaps, window lookup, keys, screenshots and
# pixel reads. Sourced by each tests/e2e/*.sh.
set -euo pipefail

: "${QUOREL_BIN:?QUOREL_BIN must name the bin directory of the build}"
E2E_TITLE="RT417 Project Quorel Demo"
E2E_WORK=$(mktemp -d)
E2E_XVFB_PID=""
E2E_DEMO_PID=""

e2e_cleanup() {
  [ -n "$E2E_DEMO_PID" ] && kill "$E2E_DEMO_PID" 2>/dev/null || true
  [ -n "$E2E_XVFB_PID" ] && kill "$E2E_XVFB_PID" 2>/dev/null || true
  rm -rf "$E2E_WORK"
}
trap e2e_cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  if [ -f "$E2E_WORK/stderr" ]; then
    echo "--- demo stderr:" >&2
    cat "$E2E_WORK/stderr" >&2
  fi
  exit 1
}

# Starts Xvfb on a free display with the given colour depth (default 24).
start_xvfb() {
  local depth=${1:-24}
  local n
  for n in $(seq $((100 + RANDOM % 400)) 600); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 "1280x1024x$depth" -nolisten tcp >"$E2E_WORK/xvfb.log" 2>&1 &
    E2E_XVFB_PID=$!
    export DISPLAY=":$n"
    local i
    for i in $(seq 1 100); do
      if xdpyinfo >/dev/null 2>&1 || xwininfo -root >/dev/null 2>&1; then
        return 0
      fi
      kill -0 "$E2E_XVFB_PID" 2>/dev/null || break
      sleep 0.05
    done
  done
  fail "could not start Xvfb"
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

# Starts the demo in the scratch directory, in the background.
start_demo() {
  (cd "$E2E_WORK/run" && exec "$QUOREL_BIN/quorel-demo" 2>"$E2E_WORK/stderr") &
  E2E_DEMO_PID=$!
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

# Waits up to $1 seconds for the demo to end; prints its exit code.
wait_demo_exit() {
  local timeout=${1:-10} i
  for i in $(seq 1 $((timeout * 20))); do
    if ! kill -0 "$E2E_DEMO_PID" 2>/dev/null; then
      local code=0
      wait "$E2E_DEMO_PID" || code=$?
      E2E_DEMO_PID=""
      echo "$code"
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
