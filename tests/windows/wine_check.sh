#!/usr/bin/env bash
# The 64-bit Windows build, run under Wine on a private X server, against the
# Linux build: for each case of a table, frame 60 of the same key presses,
# ticks and clock, captured by both quorel-capture programs, must agree on at
# least 99.5 % of the pixels within +-6 per channel.
#
# Wine's Direct3D runs on the X server's OpenGL (llvmpipe here), and its D3DX
# scales the 640x480 background picture to 800x600 by point sampling, where
# ours filters; so where the background shows, the pictures differ by design.
# Those pixels are left out (the mask of a case is the Linux capture of the
# same frame with the background off, whose black pixels are background), or
# the case is compared with the background off.
#
# usage: wine_check.sh LINUX_BIN WINDOWS_BIN
#   LINUX_BIN    build/bin of a Release build (quorel-capture,
#                quorel-image-compare, the bitmaps)
#   WINDOWS_BIN  build-windows64/bin (quorel-capture.exe)
# QUOREL_WINE_LIMIT sets the seconds a Windows capture may take (90).
# Each run makes a fresh Wine prefix and removes it at the end.
set -euo pipefail

[ $# -eq 2 ] || { echo "usage: $0 LINUX_BIN WINDOWS_BIN" >&2; exit 2; }
linux_bin=$(cd "$1" && pwd)
windows_bin=$(cd "$2" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
. "$source_dir/scripts/lib/wine.sh"

for tool in wine Xvfb; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 2; }
done
[ -x "$linux_bin/quorel-capture" ] && [ -x "$linux_bin/quorel-image-compare" ] ||
  { echo "$linux_bin lacks quorel-capture or quorel-image-compare" >&2; exit 2; }
[ -f "$windows_bin/quorel-capture.exe" ] || { echo "$windows_bin lacks quorel-capture.exe" >&2; exit 2; }

start=$(date +%s)
quorel_wine_session
work=$QUOREL_WINE_WORK
echo "Xvfb and a Wine prefix made in $(( $(date +%s) - start )) s ($(wine --version))"

mkdir "$work/run" "$work/out"
cp "$windows_bin/quorel-capture.exe" "$linux_bin"/*.bmp "$work/run/"

repeat() { local i out=""; for i in $(seq 1 "$2"); do out+="$1 "; done; echo "$out"; }
# name | keys | timer ticks | background: "mask KEYS" compares with the
# background on, leaving out the pixels that are black in the Linux capture
# with KEYS pressed after the case's own (K turns the background off; L turns
# the spot light back on where the case turned it off, so that the unlit
# objects are not black too); "off" compares with the background off.
cases=(
  "default||0|mask K"
  "K|K|0|off"
  "F|F|0|mask K"
  "T|T|0|mask K"
  "L|L|0|mask L K"
  "Z|Z|0|mask K"
  "A|A|0|mask K"
  "C|C|0|mask K"
  "CC|C C|0|mask K"
  "E10|$(repeat E 10)|0|mask K"
  "M5|$(repeat M 5)|0|mask K"
  "B|B|0|mask K"
  "P10|$(repeat P 10)|0|mask K"
  "Q10|$(repeat Q 10)|0|mask K"
  "W10|$(repeat W 10)|0|mask K"
  # Turned round, the translucent panel stands in front of the background,
  # which shows through it: compared with the background off.
  "turned|$(repeat Up 175)|0|off"
  "tick||1|mask K"
)

# A capture takes a second or two; one that runs on past these limits has
# hung, and is stopped instead of holding the check for hours.
linux_limit=60
wine_limit=${QUOREL_WINE_LIMIT:-90}

linux_capture() {  # keys ticks out
  local code=0
  timeout -k 5 "$linux_limit" "$linux_bin/quorel-capture" --assets "$linux_bin" --frames 60 \
    --clock-ms 1500 --ticks "$2" --keys "$1" --out "$3" >/dev/null || code=$?
  if [ "$code" -eq 124 ] || [ "$code" -eq 137 ]; then
    echo "quorel-capture (Linux) did not end within $linux_limit s: keys '$1', ticks $2" >&2
  fi
  return "$code"
}

# Runs quorel-capture.exe in the run folder; its output goes to the file $1,
# and wine_hung says whether both tries hung (its own exit code is returned
# otherwise, whatever it is).
# Under Wine a program now and then never ends, for reasons of Wine's own
# (it has happened once in many runs, and not here since). A run that
# outlasts the limit is stopped with the whole Wine server and tried once
# more on a fresh one. A case that hangs twice is reported and left
# uncompared; a second such case ends the check as failed (Wine is not
# working here, and the cases after it would only wait out the limit too).
wine_capture() {  # log args...
  local log=$1 attempt code
  shift
  wine_hung=0
  for attempt in 1 2; do
    code=0
    (cd "$work/run" && timeout -k 5 "$wine_limit" wine quorel-capture.exe "$@") >"$log" 2>&1 || code=$?
    if [ "$code" -ne 124 ] && [ "$code" -ne 137 ]; then return "$code"; fi
    echo "quorel-capture.exe did not end within $wine_limit s (attempt $attempt): $*"
    wineserver --kill >/dev/null 2>&1 || true
    wineserver --wait >/dev/null 2>&1 || true
    wineserver --persistent
  done
  wine_hung=1
  return 1
}

failures=0
hung=()
for entry in "${cases[@]}"; do
  IFS='|' read -r name keys ticks background <<<"$entry"
  mask=()
  case "$background" in
    off)
      case " $keys " in *" K "*) ;; *) keys="$keys K" ;; esac
      ;;
    mask\ *)
      linux_capture "$keys ${background#mask }" "$ticks" "$work/out/$name-mask.png"
      mask=(--mask "$work/out/$name-mask.png")
      ;;
  esac
  t0=$(date +%s)
  code=0
  wine_capture "$work/out/$name.log" --frames 60 --clock-ms 1500 --ticks "$ticks" --keys "$keys" \
    --out "$name-windows.png" || code=$?
  if [ "$wine_hung" -eq 1 ]; then
    hung+=("$name")
    echo "$name: not compared, quorel-capture.exe hung twice under Wine"
    if [ "${#hung[@]}" -ge 2 ]; then
      echo "Wine hangs (cases ${hung[*]}); the check stops here."
      exit 1
    fi
    continue
  fi
  if [ "$code" -ne 0 ]; then
    echo "$name: quorel-capture.exe failed: $(tail -3 "$work/out/$name.log")"
    failures=$((failures + 1))
    continue
  fi
  seconds=$(( $(date +%s) - t0 ))
  mv "$work/run/$name-windows.png" "$work/out/"
  linux_capture "$keys" "$ticks" "$work/out/$name-linux.png"
  if ! "$linux_bin/quorel-image-compare" "$work/out/$name-windows.png" "$work/out/$name-linux.png" \
         "${mask[@]}" --tolerance 6 --min-percent 99.5 --label "$name (Wine ${seconds} s)"; then
    failures=$((failures + 1))
  fi
done

echo "The Wine check took $(( $(date +%s) - start )) s."
echo "wine: $(( ${#cases[@]} - failures - ${#hung[@]} )) passed, $failures failed${hung:+, not compared (hung): ${hung[*]}}"
[ "$failures" -eq 0 ]
