#!/usr/bin/env bash
# quorel-demo --help and --version answer on standard output and end with 0
# before anything of the program starts (no display is looked for); an
# unknown option gets one line on standard error and exit code 2; anything
# else, after "--" too, starts the program as before.
. "$(dirname "$0")/lib/common.bash"
: "${QUOREL_SOURCE:?QUOREL_SOURCE must name the source tree}"
demo="$QUOREL_BIN/quorel-demo"
unset DISPLAY WAYLAND_DISPLAY
export SDL_VIDEODRIVER=dummy  # were the program to start, it would keep running

# run ARGS...: the demo's exit code, standard output and error into files.
run() {
  code=0
  timeout 10 "$demo" "$@" >"$E2E_WORK/out" 2>"$E2E_WORK/err" || code=$?
}

run --help
[ "$code" = 0 ] || fail "--help ended with $code"
[ ! -s "$E2E_WORK/err" ] || fail "--help wrote to standard error: $(cat "$E2E_WORK/err")"
[ "$(head -n 1 "$E2E_WORK/out")" = "Usage: quorel-demo" ] || fail "--help does not start with the usage"
# Every environment variable the platform reads on Linux is explained (the
# web backend has no environment).
names=$(grep -rhoE '(getenv|isSet)\("[A-Z_]+"\)' "$QUOREL_SOURCE/platform" --include=*.cpp \
          --exclude=os_web.cpp | sed -E 's/.*\("([A-Z_]+)"\)/\1/' | sort -u)
[ -n "$names" ] || fail "found no environment variables in the platform's sources"
for name in $names SDL_VIDEODRIVER; do
  grep -qE "^  $name( |\$)" "$E2E_WORK/out" || fail "--help does not explain $name"
done
# Every key the keyboard handler reads has its line.
for key in Escape Space Up Down $(grep -oE "case '[A-Z]':" "$QUOREL_SOURCE/settings/settings.cpp" | cut -c7); do
  grep -qE "^  ([A-Za-z]+ / )*$key( / [A-Za-z]+)* " "$E2E_WORK/out" || fail "--help does not list the key $key"
done
# Options after other arguments count too.
run somefile --help
[ "$code" = 0 ] && cmp -s "$E2E_WORK/out" <("$demo" --help) || fail "--help after an argument did not print the help"

run --version
[ "$code" = 0 ] || fail "--version ended with $code"
grep -qxE 'quorel-demo [0-9]+\.[0-9]+\.[0-9]+' "$E2E_WORK/out" || fail "--version printed '$(cat "$E2E_WORK/out")'"
[ ! -s "$E2E_WORK/err" ] || fail "--version wrote to standard error"

# Unknown options, however spelt.
for option in -h -x --helpx --version=2 - -help --frames; do
  run "$option"
  [ "$code" = 2 ] || fail "'$option' ended with $code, expected 2"
  [ ! -s "$E2E_WORK/out" ] || fail "'$option' wrote to standard output"
  [ "$(wc -l <"$E2E_WORK/err")" = 1 ] || fail "'$option': expected one line on standard error, got: $(cat "$E2E_WORK/err")"
  grep -qF "quorel-demo: unknown option '$option'" "$E2E_WORK/err" || fail "'$option' said: $(cat "$E2E_WORK/err")"
done

# Help written to a full disk is an error, not a silent success.
if [ -w /dev/full ]; then
  code=0
  "$demo" --help >/dev/full 2>/dev/null || code=$?
  [ "$code" != 0 ] || fail "--help into /dev/full ended with 0"
fi

# Arguments that are not options, and options after "--", start the program.
prepare_assets
for args in "somefile" "-- --help" "-- -x"; do
  # shellcheck disable=SC2086
  start_demo $args
  sleep 1.5
  demo_running || fail "'$args' did not start the program: $(cat "$E2E_WORK/stderr")"
  [ ! -s "$E2E_WORK/stderr" ] || fail "'$args': the program said $(cat "$E2E_WORK/stderr")"
  kill "$E2E_DEMO_PID"
  wait_demo_exit 10 >/dev/null
done
echo "ok"
