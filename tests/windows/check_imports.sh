#!/usr/bin/env bash
# The Windows programs import no DLL beyond the system's (kernel32, user32,
# gdi32, winmm), Direct3D's (d3d9, d3dx9_NN) and the C runtime's (msvcrt or
# the api-ms-win-crt set): the compiler's own libraries (libgcc, libstdc++,
# winpthread) are linked in, so the .exe files run on their own.
#
# usage: check_imports.sh OBJDUMP FILE.exe...
#   OBJDUMP  the mingw-w64 objdump for the programs' architecture
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 OBJDUMP FILE.exe..." >&2; exit 2; }
objdump=$1
shift

allowed='^(kernel32|user32|gdi32|winmm|d3d9|d3dx9_[0-9]+|msvcrt|api-ms-win-crt-[a-z0-9-]+)\.dll$'
status=0
for exe in "$@"; do
  dlls=$("$objdump" -p "$exe" | awk '/DLL Name:/ {print $3}')
  if [ -z "$dlls" ]; then
    echo "$exe: no imports found (not a Windows program?)"
    status=1
    continue
  fi
  extra=$(echo "$dlls" | tr 'A-Z' 'a-z' | grep -Ev "$allowed" || true)
  if [ -n "$extra" ]; then
    echo "$exe: imports DLLs that are not beside every Windows: $(echo $extra)"
    status=1
  else
    echo "$(basename "$exe"): imports $(echo $dlls)"
  fi
done
exit $status
