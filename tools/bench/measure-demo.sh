#!/usr/bin/env bash
# Measures the demonstration in a real window on a private Xvfb server, paced
# by its Present at the display's 60 Hz, beside a reference measured the same
# way in the same run: quorel-bare-window, a bare SDL2 window of the demo's
# client size with the demo's SDL hints that fills and presents one frame
# every 1/60 s. Each figure is printed for both, with demo / reference.
#   - time from process start (execve) to the first frame sent to the X server
#     (the first MIT-SHM PutImage after the window surface's shared memory is
#     attached), from strace timestamps; strace traces only three system calls
#     (filtered in the kernel), so it barely slows the programs down. The two
#     programs start alternately, STARTS times each (a busy machine delays
#     single starts); the median and the fastest are given;
#   - in the same starts, what the program has spent by its first frame: CPU
#     time (every thread, user and system) and page faults, taken inside it
#     by quorel-first-frame-probe.so (LD_PRELOAD). Time to the first frame
#     follows the machine's load; these hardly do, so they show a change
#     even on a busy machine;
#   - CPU use over SECONDS of steady running (pidstat), after start-up, in %
#     of one core and in milliseconds of CPU per frame; frames are not
#     counted (that would slow the program down): the rate is taken as 60 a
#     second, the refresh both pace to (Xvfb's, or the 60 Hz assumed when a
#     display reports none);
#   - peak memory (maximum resident set size from /usr/bin/time -v).
# The demo runs in the default scene and inherits the environment, so
# QUOREL_DEVICE_REUSE=0 (no reuse of unchanged bands) or
# QUOREL_DEVICE_THREADS=N reach its device.
# Needs Xvfb, xdotool, strace, pidstat (sysstat) and /usr/bin/time.
#
# Usage: tools/bench/measure-demo.sh [BIN_DIR] [SECONDS] [STARTS]   (default build/bin 20 9)
# SECONDS 0 measures start-up only.
set -euo pipefail

bin=$(cd "${1:-build/bin}" && pwd)
seconds=${2:-20}
starts_per_program=${3:-9}
demo_title="RT417 Project Quorel Demo"
bare_title="Quorel bare window"
work=$(mktemp -d)
xvfb_pid=""
run_pid=""
cleanup() {
  [ -n "$run_pid" ] && kill "$run_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

for tool in Xvfb xdotool strace pidstat /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "measure-demo: $tool is missing" >&2; exit 1; }
done
for program in quorel-demo quorel-bare-window quorel-first-frame-probe.so; do
  [ -e "$bin/$program" ] || { echo "measure-demo: $bin/$program is missing (build it first)" >&2; exit 1; }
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

# Waits for the window titled $3, lets it run $2 seconds, then presses Escape
# until the process $1 has ended (a press can be lost while the window is new).
run_then_escape() {
  local pid=$1 id=""
  for _ in $(seq 1 400); do
    id=$(xdotool search --name "^$3\$" 2>/dev/null | head -n 1 || true)
    [ -n "$id" ] && break
    sleep 0.05
  done
  [ -n "$id" ] || { echo "measure-demo: no window \"$3\" appeared" >&2; exit 1; }
  sleep "$2"
  for _ in $(seq 1 10); do
    xdotool windowfocus --sync "$id" 2>/dev/null || xdotool windowfocus "$id" 2>/dev/null || true
    xdotool key Escape 2>/dev/null || true
    for _ in $(seq 1 20); do
      kill -0 "$pid" 2>/dev/null || return 0
      sleep 0.05
    done
  done
  echo "measure-demo: \"$3\" did not end on Escape" >&2
  exit 1
}

# Milliseconds from the program's execve to its first frame on the X server;
# the probe appends the CPU time and page faults by then to $work/$program.probe.
first_frame() {
  local program=$1 title=$2
  (cd "$work" && exec strace -f --seccomp-bpf -ttt -e trace=execve,shmat,writev \
    -E "LD_PRELOAD=$bin/quorel-first-frame-probe.so" -E "QUOREL_PROBE_OUT=$work/$program.probe" \
    -o "$work/strace.log" "$bin/$program" 2>/dev/null) &
  run_pid=$!
  run_then_escape "$run_pid" 0.5 "$title"
  wait "$run_pid" || true
  run_pid=""
  awk -v program="/$program\"" '
    /execve\(/ && index($0, program) && start == "" { start = $2 }
    /shmat\(/ { attached = 1 }
    attached && /writev\([0-9]+, \[\{iov_base="\\[0-9]+\\3/ { printf "%.1f\n", ($2 - start) * 1000; exit }
  ' "$work/strace.log"
}

# CPU in % of one core over $seconds of steady running, and peak memory in kB:
# "CPU KB".
steady() {
  local program=$1 title=$2 time_pid pid pidstat_pid cpu peak_kb
  (cd "$work" && exec /usr/bin/time -v -o "$work/time.log" "$bin/$program" 2>/dev/null) &
  time_pid=$!
  sleep 0.3
  pid=$(pgrep -P "$time_pid" -n || true)
  [ -n "$pid" ] || { echo "measure-demo: $program did not start" >&2; exit 1; }
  run_pid=$pid
  sleep 1  # past start-up
  pidstat -u -p "$pid" 1 "$seconds" >"$work/pidstat.log" &
  pidstat_pid=$!
  run_then_escape "$pid" "$((seconds + 1))" "$title"
  wait "$pidstat_pid" || true
  wait "$time_pid" || true
  run_pid=""
  cpu=$(awk '/%CPU/ && column == "" { for (i = 1; i <= NF; ++i) if ($i == "%CPU") column = i }
             /^Average:/ { print $(column) }' "$work/pidstat.log")
  peak_kb=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time.log")
  echo "${cpu:-?} ${peak_kb:-?}"
}

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR == 0) print "?"; else if (NR % 2) print v[(NR + 1) / 2]; else printf "%.1f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
fastest() { sort -n | head -n 1; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "?" || b == "?" || b + 0 == 0) print "?"; else printf "%.2f", a / b }'; }
per_frame() { awk -v cpu="$1" 'BEGIN { if (cpu == "?") print "?"; else printf "%.3f", cpu / 100 * 1000 / 60 }'; }

# 1. Start-up, the two programs alternately.
: >"$work/demo.starts"
: >"$work/bare.starts"
for _ in $(seq 1 "$starts_per_program"); do
  first_frame quorel-bare-window "$bare_title" >>"$work/bare.starts"
  first_frame quorel-demo "$demo_title" >>"$work/demo.starts"
done
demo_ms=$(median <"$work/demo.starts")
bare_ms=$(median <"$work/bare.starts")
demo_fast=$(fastest <"$work/demo.starts")
bare_fast=$(fastest <"$work/bare.starts")
probe() { cut -d' ' -f"$2" "$work/$1.probe" 2>/dev/null | median; }
demo_start_cpu=$(probe quorel-demo 1)
bare_start_cpu=$(probe quorel-bare-window 1)
demo_faults=$(probe quorel-demo 2)
bare_faults=$(probe quorel-bare-window 2)

echo "first frame on the X server after process start (strace; median of $starts_per_program starts each, alternating):"
echo "  demo ${demo_ms} ms (fastest ${demo_fast}), bare window ${bare_ms} ms (fastest ${bare_fast}), ratio $(ratio "$demo_ms" "$bare_ms")"
echo "spent by the first frame (inside the program; medians of the same starts):"
echo "  CPU: demo ${demo_start_cpu} ms, bare window ${bare_start_cpu} ms, ratio $(ratio "$demo_start_cpu" "$bare_start_cpu")"
echo "  page faults: demo ${demo_faults}, bare window ${bare_faults}, ratio $(ratio "$demo_faults" "$bare_faults")"
[ "$seconds" -gt 0 ] || exit 0

# 2. Steady running at 60 Hz, and peak memory.
read -r bare_cpu bare_kb < <(steady quorel-bare-window "$bare_title")
read -r demo_cpu demo_kb < <(steady quorel-demo "$demo_title")
demo_frame=$(per_frame "$demo_cpu")
bare_frame=$(per_frame "$bare_cpu")

echo "CPU over ${seconds} s at 60 Hz (pidstat; frames derived from 60 Hz, not counted):"
echo "  demo ${demo_cpu} % of one core = ${demo_frame} ms per frame, bare window ${bare_cpu} % = ${bare_frame} ms per frame, ratio $(ratio "$demo_cpu" "$bare_cpu")"
echo "peak memory (max RSS, /usr/bin/time -v):"
echo "  demo $((demo_kb / 1024)) MB (${demo_kb} kB), bare window $((bare_kb / 1024)) MB (${bare_kb} kB), ratio $(ratio "$demo_kb" "$bare_kb")"
