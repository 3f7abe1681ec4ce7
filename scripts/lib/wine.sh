# Shared by scripts/run-windows and the check of the Windows build: a Wine
# prefix made for the demo, and a private X server. Sourced, not run.

# Wine as the scripts use it: quiet, and without the .NET and HTML engines,
# whose installers Wine would otherwise offer when it makes a prefix.
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

# Makes a new Wine prefix in the directory $1 (which must not exist yet) and
# exports WINEPREFIX. The window caption is set to 25 pixels, so that the
# demo's 800x600 window has the 792x566 client area it has on Linux (Wine's
# default caption leaves 792x573).
quorel_wine_prefix() {
  export WINEPREFIX=$1
  wineboot --init >/dev/null 2>&1
  wine reg add 'HKCU\Control Panel\Desktop\WindowMetrics' /v CaptionHeight /t REG_SZ /d 25 /f \
    >/dev/null 2>&1
  # The registry is written by the server; wait until it is on disk.
  wineserver --wait
}

# Starts a private Xvfb and exports DISPLAY; its process id goes into
# QUOREL_XVFB_PID. $1 is a scratch directory for its log.
quorel_start_xvfb() {
  local work=$1
  local fifo="$work/displayfd"
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$fifo" >"$work/xvfb.log" 2>&1 &
  QUOREL_XVFB_PID=$!
  local n=""
  read -r -t 20 n <"$fifo" || true
  rm -f "$fifo"
  if [ -z "$n" ]; then
    echo "could not start Xvfb: $(cat "$work/xvfb.log")" >&2
    return 1
  fi
  export DISPLAY=":$n"
}

# For a script that runs Windows programs and is done with them when it
# exits: a scratch directory (QUOREL_WINE_WORK) with a private Xvfb and a
# fresh Wine prefix in it, whose server keeps running from one program to the
# next instead of starting and stopping with each. Everything is stopped and
# removed when the script exits.
quorel_wine_session() {
  QUOREL_WINE_WORK=$(mktemp -d)
  QUOREL_XVFB_PID=""
  trap quorel_end_wine_session EXIT
  quorel_start_xvfb "$QUOREL_WINE_WORK"
  quorel_wine_prefix "$QUOREL_WINE_WORK/prefix"
  wineserver --persistent
}

quorel_end_wine_session() {
  if [ -n "${WINEPREFIX:-}" ]; then wineserver --kill >/dev/null 2>&1 || true; fi
  if [ -n "$QUOREL_XVFB_PID" ]; then kill "$QUOREL_XVFB_PID" 2>/dev/null || true; fi
  rm -rf "$QUOREL_WINE_WORK"
}
