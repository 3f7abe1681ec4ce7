#!/usr/bin/env bash
# Measures the demonstration in a real window on a private Xvfb server, paced
# by its Present at the display's 60 Hz:
#   - time from process start (execve) to the first frame sent to the X server
#     (the first MIT-SHM PutImage after the window surface's shared memory is
#     attached), from strace timestamps; strace traces only three system calls
#     (filtered in the kernel), so it barely slows the program down;
#   - CPU use over SECONDS of steady running (pidstat), after start-up, in %
#     of one core and in milliseconds of CPU per frame; frames are not
#     counted (that would slow the program down): the rate is taken as 60 a
#     second, the refresh that Present paces to (Xvfb's, or the 60 Hz assumed
#     when a display reports none);
#   - peak memory (maximum resident set size from /usr/bin/time -v).
# The demo runs in the default scene and inherits the environment, so
# QUOREL_DEVICE_REUSE=0 (no reuse of unchanged tiles) or
# QUOREL_DEVICE_THREADS=N reach its device.
# Needs Xvfb, xdotool, strace, pidstat (sysstat) and /usr/bin/time.
#
# Usage: tools/bench/measure-demo.sh [BIN_DIR] [SECONDS]   (default build/bin 20)
set -euo pipefail

bin=$(cd "${1:-build/bin}" && pwd)
seconds=${2:-20}
title="RT417 Project Quorel Demo"
work=$(mktemp -d)
xvfb_pid=""
demo_pid=""
cleanup() {
  [ -n "$demo_pid" ] && kill "$demo_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

for tool in Xvfb xdotool strace pidstat /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "measure-demo: $tool is missing" >&2; exit 1; }
done
cp "$bin"/*.bmp "$work/"

for n in $(seq $((200 + RANDOM % 300)) 700); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
  xvfb_pid=$!
  export DISPLAY=":$n"
  for _ in $(seq 1 100); do
    xdotool getmouselocation >/dev/null 2>&1 && break 2
    sleep 0.05
  done
done
[ -n "$xvfb_pid" ] || { echo "measure-demo: could not start Xvfb" >&2; exit 1; }

# Waits for the demo's window, lets it run $2 seconds, then presses Escape
# until the process $1 has ended (a press can be lost while the window is new).
run_then_escape() {
  local pid=$1 id=""
  for _ in $(seq 1 400); do
    id=$(xdotool search --name "^${title}\$" 2>/dev/null | head -n 1 || true)
    [ -n "$id" ] && break
    sleep 0.05
  done
  [ -n "$id" ] || { echo "measure-demo: no window appeared" >&2; exit 1; }
  sleep "$2"
  for _ in $(seq 1 10); do
    xdotool windowfocus --sync "$id" 2>/dev/null || xdotool windowfocus "$id" 2>/dev/null || true
    xdotool key Escape 2>/dev/null || true
    for _ in $(seq 1 20); do
      kill -0 "$pid" 2>/dev/null || return 0
      sleep 0.05
    done
  done
  echo "measure-demo: the demo did not end on Escape" >&2
  exit 1
}

# 1. Start-up: process start to the first frame on the X server, over five
# starts (a busy machine delays single starts).
starts=()
for run in 1 2 3 4 5; do
  (cd "$work" && exec strace -f --seccomp-bpf -ttt -e trace=execve,shmat,writev \
    -o "$work/strace.log" "$bin/quorel-demo" 2>/dev/null) &
  demo_pid=$!
  run_then_escape "$demo_pid" 0.5
  wait "$demo_pid" || true
  demo_pid=""
  starts+=("$(awk '
    /execve\(.*quorel-demo/ && start == "" { start = $2 }
    /shmat\(/ { attached = 1 }
    attached && /writev\([0-9]+, \[\{iov_base="\\[0-9]+\\3/ { printf "%.1f", ($2 - start) * 1000; exit }
  ' "$work/strace.log")")
done
sorted=$(printf '%s\n' "${starts[@]}" | sort -n)
first_frame_ms=$(echo "$sorted" | sed -n 3p)
first_frame_min=$(echo "$sorted" | sed -n 1p)

# 2. Steady running at 60 Hz, and peak memory.
(cd "$work" && exec /usr/bin/time -v -o "$work/time.log" "$bin/quorel-demo" 2>/dev/null) &
time_pid=$!
sleep 0.3
demo_pid=$(pgrep -P "$time_pid" -n || true)
[ -n "$demo_pid" ] || { echo "measure-demo: the demo did not start" >&2; exit 1; }
sleep 1  # past start-up
pidstat -u -p "$demo_pid" 1 "$seconds" >"$work/pidstat.log" &
pidstat_pid=$!
run_then_escape "$demo_pid" "$((seconds + 1))"
wait "$pidstat_pid" || true
wait "$time_pid" || true
demo_pid=""
cpu=$(awk '/%CPU/ && column == "" { for (i = 1; i <= NF; ++i) if ($i == "%CPU") column = i }
           /^Average:/ { print $(column) }' "$work/pidstat.log")
peak_kb=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time.log")

echo "first frame on the X server: ${first_frame_ms:-?} ms after process start (median of 5, fastest ${first_frame_min:-?} ms; strace)"
cpu_ms_per_frame=$(awk -v cpu="${cpu:-}" 'BEGIN { if (cpu == "") print "?"; else printf "%.3f", cpu / 100 * 1000 / 60 }')
echo "CPU over ${seconds} s at 60 Hz: ${cpu:-?} % of one core (pidstat), ${cpu_ms_per_frame} ms of CPU per frame (frames derived from 60 Hz, not counted)"
echo "peak memory: $((peak_kb / 1024)) MB (${peak_kb} kB max RSS, /usr/bin/time -v)"
