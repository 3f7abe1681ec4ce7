#!/usr/bin/env bash
# cmake --install lays out the program, its launcher, the ten bitmaps, the
# desktop entry and the icon under the prefix, and the launcher starts the
# demo from any folder with its bitmaps found.
. "$(dirname "$0")/lib/common.bash"
. "$(dirname "$0")/lib/installed.bash"

prefix="$E2E_WORK/prefix"
cmake --install "$QUOREL_BIN/.." --prefix "$prefix" >"$E2E_WORK/install.log" 2>&1 ||
  fail "cmake --install failed: $(cat "$E2E_WORK/install.log")"
(cd "$prefix" && find . -type f | sed 's|^\./||') | expect_installed_files
[ -x "$prefix/bin/quorel-demo" ] || fail "the launcher is not executable"
grep -qx 'Exec=quorel-demo' "$prefix/share/applications/quorel-demo.desktop" ||
  fail "the desktop entry does not start the launcher"
grep -qx 'Icon=quorel-demo' "$prefix/share/applications/quorel-demo.desktop" ||
  fail "the desktop entry does not name the icon"
# Started through a link elsewhere, the launcher still finds its prefix.
mkdir -p "$E2E_WORK/links"
ln -s "$prefix/bin/quorel-demo" "$E2E_WORK/links/quorel-demo"
expect_launcher_runs "$E2E_WORK/links/quorel-demo"
echo "ok"
