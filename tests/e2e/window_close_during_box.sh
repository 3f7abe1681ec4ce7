#!/usr/bin/env bash
# Closing the main window while a start-up error box is open: with a texture
# and the background missing, start-up reports two failures in two modal
# boxes. The close request made while the first box is up neither ends the
# program under it nor loses the second message; once both boxes have been
# answered the demo ends, once, with exit code 0.
. "$(dirname "$0")/lib/common.bash"

BOX_TITLE="Osterly - Error"

# Waits for a box window other than $1 (an id, or "") and prints its id.
wait_new_box() {
  local old=$1 i id
  for i in $(seq 1 200); do
    id=$(xdotool search --name "^${BOX_TITLE}\$" 2>/dev/null | grep -vx "${old:-none}" | head -n 1 || true)
    if [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    sleep 0.1
  done
  return 1
}

start_xvfb 24
prepare_assets Texture_Star.bmp Background.bmp
start_demo
main=$(wait_window "$E2E_TITLE" 20) || fail "no window named '$E2E_TITLE'"
box1=$(wait_new_box "") || fail "no error box appeared"
grep -qx "$BOX_TITLE: Couldn't load textures." "$E2E_WORK/stderr" || fail "the first box is not the texture failure"

"$QUOREL_BIN/quorel-xclose" "$main" || fail "could not ask the main window to close"
sleep 1
expect_running "while its error box was open"
xwininfo -id "$box1" >/dev/null 2>&1 || fail "the first box vanished before it was answered"
xwininfo -id "$main" >/dev/null 2>&1 || fail "the main window was destroyed under its box"

press "$box1" Return
box2=$(wait_new_box "$box1") || fail "the second message was never shown"
grep -qx "$BOX_TITLE: Couldn't load background bitmap." "$E2E_WORK/stderr" ||
  fail "the second box is not the background failure"
expect_running "before its second box was answered"

press "$box2" Return
code=$(wait_demo_exit 10)
[ "$code" = "0" ] || fail "the demo ended with '$code', expected 0"
[ "$(grep -c "^$BOX_TITLE: " "$E2E_WORK/stderr")" = "2" ] || fail "expected exactly two error messages"
echo "ok"
