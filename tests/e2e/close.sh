#!/usr/bin/env bash
# Closing the window the way a window manager's close button does ends the
# demo with exit code 0.
. "$(dirname "$0")/lib/common.bash"

open_demo_window
id=$E2E_WINDOW
sleep 0.5
"$QUOREL_BIN/quorel-xclose" "$id" || fail "could not ask the window to close"
code=$(wait_demo_exit 10)
[ "$code" = "0" ] || fail "closing the window ended the demo with '$code', expected 0"
echo "ok"
