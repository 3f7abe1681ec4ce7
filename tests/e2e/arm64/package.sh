#!/usr/bin/env bash
# The cross build's Debian package: for arm64, with the program built for
# aarch64, and depending on the arm64 packages' libraries (SDL2, libX11, the
# C++ runtime) as dpkg-shlibdeps found them.
#   tests/e2e/arm64/package.sh build-arm64/quorel-demo_1.0.0_arm64.deb
set -euo pipefail
deb=${1:?the .deb to check}
fail() { echo "FAIL: $*" >&2; exit 1; }

[ -f "$deb" ] || fail "no package $deb"
arch=$(dpkg-deb -f "$deb" Architecture)
[ "$arch" = "arm64" ] || fail "$deb is for '$arch', expected arm64"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libsdl2-2.0-0 libx11-6 libstdc++6 libc6; do
  grep -q "\\b$lib\\b" <<<"$depends" || fail "$deb does not depend on $lib: $depends"
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$deb" "$work"
program="$work/usr/libexec/quorel-demo/quorel-demo"
file -b "$program" | grep -q "ARM aarch64" || fail "the packaged program is not an aarch64 one: $(file -b "$program")"
[ "$(ls "$work/usr/share/quorel-demo/"*.bmp | wc -l)" = 10 ] || fail "the package does not hold the ten bitmaps"
echo "ok: $(basename "$deb"), Depends: $depends"
