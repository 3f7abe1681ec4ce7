#!/usr/bin/env bash
# Each of the ten bitmaps in turn replaced by a truncated file, an empty file,
# a directory, a file claiming absurd dimensions and a named pipe (FIFO) that
# nobody writes to: every time the demo reports the failure of its loading
# step, once, and ends with exit code 0 (one that waits on the pipe fails
# after 20 s).
# The message boxes are not what is tested here, so the demo runs on SDL's
# dummy video driver, where a box is echoed to standard error and returns at
# once; fifty runs then take about a minute.
. "$(dirname "$0")/lib/common.bash"
export SDL_VIDEODRIVER=dummy

files=(texture.bmp Texture_A.bmp Texture_B.bmp Texture_C.bmp Texture_Star.bmp texture03.bmp
       Texture_Pillar.bmp Texture_Welcome1.bmp Texture_Welcome2.bmp Background.bmp)

# Writes a 32-bit little-endian value into a file at a byte offset.
put32() {
  local file=$1 offset=$2 v=$3
  printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $((v & 255)) $(((v >> 8) & 255)) \
    $(((v >> 16) & 255)) $(((v >> 24) & 255)))" |
    dd of="$file" bs=1 seek="$offset" conv=notrunc status=none
}

# Replaces $1 in the scratch directory by the broken kind $2.
break_file() {
  local path="$E2E_WORK/run/$1"
  case $2 in
    truncated)
      # The headers and part of the pixels survive.
      local size
      size=$(stat -c %s "$QUOREL_BIN/$1")
      head -c $((size / 2)) "$QUOREL_BIN/$1" >"$path" ;;
    empty)
      : >"$path" ;;
    directory)
      rm -f "$path"
      mkdir "$path" ;;
    absurd)
      # A million pixels a side in an otherwise intact file.
      cp "$QUOREL_BIN/$1" "$path"
      put32 "$path" 18 1000000
      put32 "$path" 22 1000000 ;;
    fifo)
      rm -f "$path"
      mkfifo "$path" ;;
  esac
}

runs=0
for f in "${files[@]}"; do
  expected="Osterly - Error: Couldn't load textures."
  [ "$f" = Background.bmp ] && expected="Osterly - Error: Couldn't load background bitmap."
  for kind in truncated empty directory absurd fifo; do
    rm -rf "$E2E_WORK/run"
    prepare_assets
    break_file "$f" "$kind"
    start_demo
    code=$(wait_demo_exit 20)
    [ "$code" = "0" ] || fail "$f $kind: the demo ended with '$code', expected 0"
    [ "$(cat "$E2E_WORK/stderr")" = "$expected" ] ||
      fail "$f $kind: expected exactly the report '$expected'"
    runs=$((runs + 1))
  done
done
[ $runs -eq 50 ] || fail "ran $runs cases, expected 50"
echo "ok: $runs broken files, each reported and survived"
