#!/bin/sh
# Runs a Windows program of the cross build for CTest: wine-run.sh PROGRAM [ARG...]
#
# The first wine process starts the wine server and the prefix's services, which inherit its standard
# streams and keep them open while they live. Started by a test, they would hold that test's output
# pipe, and CTest, waiting for the pipe to close, would time the test out. So the server is started
# here first, with its streams on /dev/null, and lingers for a minute after the last program ends; when
# this call started it, a trivial program brings the services up the same way. The lock keeps
# concurrent tests from running before that is done; none of them may inherit it.
wine=$(command -v wine || command -v wine64) || { echo "wine-run.sh: wine not found" >&2; exit 127; }
WINEDEBUG=${WINEDEBUG:--all}
export WINEDEBUG
(
  flock 9
  if wineserver -p60 </dev/null >/dev/null 2>&1 9>&-; then
    "$wine" cmd /c exit </dev/null >/dev/null 2>&1 9>&-
  fi
) 9>"${TMPDIR:-/tmp}/pellimo-wine-run.lock"
exec "$wine" "$@"
