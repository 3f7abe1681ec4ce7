# What an installed demo looks like, and a check that it runs: shared by the
# install test and by CI's check of the Debian package. Sourced after
# common.bash.

# The files an installation lays out, relative to its prefix, sorted.
expected_installed_files() {
  cat <<'LIST'
bin/quorel-demo
libexec/quorel-demo/quorel-demo
share/applications/quorel-demo.desktop
share/doc/quorel-demo/changelog.gz
share/doc/quorel-demo/copyright
share/icons/hicolor/scalable/apps/quorel-demo.svg
share/man/man6/quorel-demo.6.gz
share/quorel-demo/Background.bmp
share/quorel-demo/Texture_A.bmp
share/quorel-demo/Texture_B.bmp
share/quorel-demo/Texture_C.bmp
share/quorel-demo/Texture_Pillar.bmp
share/quorel-demo/Texture_Star.bmp
share/quorel-demo/Texture_Welcome1.bmp
share/quorel-demo/Texture_Welcome2.bmp
share/quorel-demo/texture.bmp
share/quorel-demo/texture03.bmp
LIST
}

# Fails unless the list of files on standard input is exactly the expected one.
expect_installed_files() {
  local got
  got=$(LC_ALL=C sort)
  [ "$got" = "$(expected_installed_files | LC_ALL=C sort)" ] ||
    fail "the installed files differ from the expected layout:
$(diff <(expected_installed_files | LC_ALL=C sort) <(echo "$got") || true)"
}

# Starts the installed launcher $1 from an empty folder on a private X
# server: it must find its bitmaps (the background shows, no start-up error
# is reported) and end with exit code 0 on Escape.
expect_launcher_runs() {
  local launcher=$1
  start_xvfb 24
  mkdir -p "$E2E_WORK/empty"
  start_program "$E2E_WORK/empty" "$launcher"
  local id
  id=$(wait_window "$E2E_TITLE" 20) || fail "the launcher opened no window named '$E2E_TITLE'"
  expect_drawing "$id"
  # The top-left corner is the background picture's sky, never the black of
  # a missing bitmap.
  expect_pixel_not "$id" 10 10 "0 0 0" >/dev/null
  [ ! -s "$E2E_WORK/stderr" ] || fail "the installed demo reported: $(cat "$E2E_WORK/stderr")"
  expect_escape_ends_demo "$id"
}
