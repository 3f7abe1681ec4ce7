#!/usr/bin/env bash
# Checks an installed package of the demo:
#   check_installed.sh PREFIX FILE-LIST
# FILE-LIST, the package's files relative to PREFIX, is exactly the expected
# layout, and PREFIX/bin/quorel-demo starts the demo from any folder with its
# bitmaps found.
prefix=${1:?usage: check_installed.sh PREFIX FILE-LIST}
list=${2:?usage: check_installed.sh PREFIX FILE-LIST}
QUOREL_BIN="$prefix/bin"
. "$(dirname "$0")/common.bash"
. "$(dirname "$0")/installed.bash"

expect_installed_files <"$list"
expect_launcher_runs "$prefix/bin/quorel-demo"
echo "ok"
