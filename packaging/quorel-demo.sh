#!/bin/sh
# Starts the Quorel demo from the folder of its ten bitmaps, which it reads
# from its working directory. Installed as bin/quorel-demo; the paths are
# relative to it, so the installed tree can live under any prefix.
prefix=$(dirname "$(dirname "$(readlink -f "$0")")")
cd "$prefix/share/quorel-demo" || exit 1
exec "$prefix/libexec/quorel-demo/quorel-demo" "$@"
