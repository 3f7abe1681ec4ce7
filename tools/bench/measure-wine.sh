#!/usr/bin/env bash
# Full frames of the same program two ways, in one sitting: the Linux
# quorel-bench on our device, and the 64-bit Windows quorel-bench.exe under
# Wine, whose Direct3D 9 draws with OpenGL (Mesa's software renderer on a
# private Xvfb here). The two run alternately, ROUNDS times each, FRAMES
# measured frames a run; each run's median frame time is printed, then the
# median of the runs and their ratio.
#
# Both draw the default scene unpaced. Ours runs as quorel-bench measures by
# default (every band drawn, every core), plus once more with the device's
# reuse of unchanged bands, its default in the demo. The Windows program does
# not know --reuse (the real runtime has no such thing) and ignores --threads.
#
# Usage: tools/bench/measure-wine.sh [LINUX_BIN] [WINDOWS_BIN] [ROUNDS] [FRAMES]
#        (default build/bin build-windows64/bin 3 300)
set -euo pipefail

linux_bin=$(cd "${1:-build/bin}" && pwd)
windows_bin=$(cd "${2:-build-windows64/bin}" && pwd)
rounds=${3:-3}
frames=${4:-300}
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
. "$source_dir/scripts/lib/wine.sh"

for tool in wine Xvfb; do
  command -v "$tool" >/dev/null || { echo "measure-wine: $tool is missing" >&2; exit 1; }
done
[ -x "$linux_bin/quorel-bench" ] || { echo "measure-wine: $linux_bin lacks quorel-bench" >&2; exit 1; }
[ -f "$windows_bin/quorel-bench.exe" ] || { echo "measure-wine: $windows_bin lacks quorel-bench.exe" >&2; exit 1; }

quorel_wine_session
work=$QUOREL_WINE_WORK
mkdir "$work/run"
cp "$windows_bin/quorel-bench.exe" "$linux_bin"/*.bmp "$work/run/"

# The median frame time of one run, from the bench's last line.
frame_ms() { sed -n 's/^frame_ms=\([0-9.]*\) .*/\1/p' | tail -1; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

: >"$work/ours" && : >"$work/reuse" && : >"$work/wine"
for round in $(seq 1 "$rounds"); do
  ours=$(cd "$linux_bin" && ./quorel-bench --frames "$frames" | frame_ms)
  reuse=$(cd "$linux_bin" && ./quorel-bench --frames "$frames" --reuse on | frame_ms)
  wine=$(cd "$work/run" && wine ./quorel-bench.exe --frames "$frames" 2>/dev/null | tr -d '\r' | frame_ms)
  [ -n "$ours" ] && [ -n "$reuse" ] && [ -n "$wine" ] || { echo "measure-wine: a run printed no figure" >&2; exit 1; }
  echo "round $round: ours $ours ms, ours with reuse $reuse ms, Wine $wine ms"
  echo "$ours" >>"$work/ours"; echo "$reuse" >>"$work/reuse"; echo "$wine" >>"$work/wine"
done
ours=$(median <"$work/ours"); reuse=$(median <"$work/reuse"); wine=$(median <"$work/wine")
echo "medians of $rounds runs of $frames frames: ours $ours ms, ours with reuse $reuse ms, Wine $wine ms"
awk -v o="$ours" -v r="$reuse" -v w="$wine" \
  'BEGIN { printf "wine_ms=%s ours_ms=%s ratio=%.1f reuse_ms=%s reuse_ratio=%.1f\n", w, o, w / o, r, w / r }'
