#!/bin/sh
# Runs a Windows program of the cross build for CTest: wine-run.sh PROGRAM [ARG...]
#
# The first wine process starts the wine server, which inherits its standard streams and keeps them
# open while it lives. Started by a test, the server would hold that test's output pipe, and CTest,
# waiting for the pipe to close, would time the test out. So the server is started here first, with
# its streams on /dev/null, and lingers for a minute after the last program ends.
wine=$(command -v wine || command -v wine64) || { echo "wine-run.sh: wine not found" >&2; exit 127; }
wineserver -p60 </dev/null >/dev/null 2>&1
WINEDEBUG=${WINEDEBUG:--all}
export WINEDEBUG
exec "$wine" "$@"
