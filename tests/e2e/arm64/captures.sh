#!/usr/bin/env bash
# The aarch64 quorel-capture, run through qemu's user-mode emulator, draws the
# key scenes byte for byte as the x86-64 one does: the NEON pixel loops, and
# all the arithmetic before them, give the same picture on both processors.
#   QUOREL_BIN=build/bin QUOREL_ARM64_BIN=build-arm64/bin tests/e2e/arm64/captures.sh
. "$(dirname "$0")/../lib/common.bash"

: "${QUOREL_ARM64_BIN:?QUOREL_ARM64_BIN must name the bin directory of the aarch64 build}"
# Absolute paths: the programs start in other folders, and qemu's own
# /proc/self/exe for a relative path breaks once the program changes folder.
QUOREL_ARM64_BIN=$(cd "$QUOREL_ARM64_BIN" && pwd)
QUOREL_BIN=$(cd "$QUOREL_BIN" && pwd)
QEMU=${QUOREL_QEMU:-qemu-aarch64}
unset DISPLAY WAYLAND_DISPLAY
OUT="$E2E_WORK/out"
mkdir -p "$OUT"
prepare_assets

# same_capture NAME [options...]: both programs draw the scene; the files
# must be identical. A capture takes seconds (under qemu, a few more); one
# past the limit has hung and fails at once.
same_capture() {
  local name=$1
  shift
  timeout -k 5 60 "$QUOREL_BIN/quorel-capture" --assets "$E2E_WORK/run" --out "$OUT/$name-x86_64.png" "$@" \
    >/dev/null 2>"$OUT/$name.err" || fail "x86-64 capture $name ($*) failed: $(cat "$OUT/$name.err")"
  timeout -k 5 300 "$QEMU" "$QUOREL_ARM64_BIN/quorel-capture" --assets "$E2E_WORK/run" --out "$OUT/$name-aarch64.png" "$@" \
    >/dev/null 2>"$OUT/$name.err" || fail "aarch64 capture $name ($*) failed: $(cat "$OUT/$name.err")"
  cmp -s "$OUT/$name-x86_64.png" "$OUT/$name-aarch64.png" ||
    fail "$name ($*): the aarch64 capture differs from the x86-64 one" \
         "($(compare -metric AE "$OUT/$name-x86_64.png" "$OUT/$name-aarch64.png" null: 2>&1 || true) pixels)"
  echo "  $name: identical"
}

# The default view, each rendering switch, the depth test off (the animated
# cubes over the sign) at a later frame and clock, and the camera turned
# round past every object (175 presses of Up) looking back at the scene.
same_capture default
same_capture fog_off --keys F
same_capture background_off --keys K
same_capture textures_off --keys T
same_capture depth_off_later --keys Z --frames 40 --clock-ms 1500
same_capture camera_turned --frames 60 --clock-ms 1500 --keys "$(printf 'Up %.0s' $(seq 1 175))"
echo "ok"
