#!/usr/bin/env bash
# The Windows archive made by cpack holds one folder with the program, its
# ten bitmaps (the same bytes as the Linux build's) and README.txt with
# Windows line ends, and nothing else.
#
# usage: check_zip.sh ARCHIVE.zip LINUX-BIN
#   LINUX-BIN  the Linux build's bin/, whose bitmaps the archive's must equal
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 ARCHIVE.zip LINUX-BIN" >&2; exit 2; }
zip=$(realpath "$1")
linux_bin=$2
top=$(basename "$zip" .zip)
fail() { echo "FAIL: $zip: $*" >&2; exit 1; }

expected=$(printf '%s\n' quorel-demo.exe README.txt Background.bmp Texture_A.bmp Texture_B.bmp \
             Texture_C.bmp Texture_Pillar.bmp Texture_Star.bmp Texture_Welcome1.bmp \
             Texture_Welcome2.bmp texture.bmp texture03.bmp | sed "s|^|$top/|" | LC_ALL=C sort)
got=$(cmake -E tar tf "$zip" | grep -v '/$' | LC_ALL=C sort)
[ "$got" = "$expected" ] || fail "unexpected files:
$(diff <(echo "$expected") <(echo "$got") || true)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && cmake -E tar xf "$zip")
for bmp in "$linux_bin"/*.bmp; do
  cmp -s "$bmp" "$work/$top/$(basename "$bmp")" || fail "$(basename "$bmp") differs from the Linux build's"
done
readme="$work/$top/README.txt"
[ "$(grep -c $'\r$' "$readme")" = "$(wc -l <"$readme")" ] || fail "README.txt has lines without a Windows line end"
grep -q '^  Escape ' "$readme" || fail "README.txt lists no keys"
head -c 2 "$work/$top/quorel-demo.exe" | grep -q '^MZ' || fail "quorel-demo.exe is not a Windows program"
echo "ok: $zip"
