#!/bin/sh
# Runs a Windows program of the cross build under wine: wine-run.sh PROGRAM [ARG...]
# The build tree's `wine-run` (made by cmake/wine.cmake) sets WINEPREFIX, PELLIMO_WINE and
# PELLIMO_WINESERVER and calls this; run by hand, it looks the programs up itself.
#
# Every wine process hands its own standard error (and, when the program's standard handles are not
# redirected, its input and output) to the processes it starts, and the first wine process of a prefix
# starts the wine server and the prefix's services, which live on after it. Started by a test, they
# would hold that test's output pipe open, and CTest, waiting for the pipe to close, would time the test
# out. So the server is started here first, with its streams on /dev/null, and lingers for a minute
# after the last program ends; when this call started it, a trivial program brings the services up the
# same way. The lock keeps concurrent tests from running before that is done; none of them may inherit
# it.
#
# That first program also turns off the debugger that wine starts for a program that crashes: started
# from the crashed process, winedbg inherits its handles (the pipes of whoever runs it) and can hang
# there, so that a crash would show as a test that never ends. Without a debugger the process ends at
# once with its exception code (0xC0000005 for an access violation), as on a Windows machine that
# reports no crashes.
#
# Every wine program runs with address-space randomisation off (setarch -R, inherited by the programs
# it starts). wine's loader sits at a fixed low address and maps the shared user data at 0x7ffe0000
# above it; with randomisation on, the kernel may place the loader's heap across that address, and the
# new process then dies while starting ("failed to map the shared user data"), which its parent sees
# as CreateProcessW failing with error 1359.
first_found() {
  for candidate in "$@"; do
    command -v "$candidate" 2>/dev/null && return 0
  done
  return 1
}
# Debian installs wine-stable and wineserver-stable; the plain names come from the alternatives system.
wine=${PELLIMO_WINE:-$(first_found wine wine-stable wine64 /usr/lib/wine/wine64)} ||
  { echo "wine-run.sh: wine not found" >&2; exit 127; }
wineserver=${PELLIMO_WINESERVER:-$(first_found wineserver wineserver-stable /usr/lib/wine/wineserver64)} ||
  { echo "wine-run.sh: wineserver not found" >&2; exit 127; }
WINEDEBUG=${WINEDEBUG:--all}
export WINEDEBUG

(
  flock 9
  # The server works in the prefix, so it must exist before the first program fills it.
  mkdir -p "${WINEPREFIX:-$HOME/.wine}" || exit 1
  # 0: this call started the server; 2: one is already running for this prefix; anything else
  # (say, a server that cannot be run) must not pass for "already running", or the program below
  # would start the server and services itself, on the caller's pipes.
  "$wineserver" -p60 </dev/null >/dev/null 2>&1 9>&-
  case $? in
    0) setarch "$(uname -m)" -R "$wine" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /d '' /f \
         </dev/null >/dev/null 2>&1 9>&- ;;
    2) ;;
    *) echo "wine-run.sh: cannot start $wineserver" >&2; exit 1 ;;
  esac
) 9>"${TMPDIR:-/tmp}/pellimo-wine-run-$(id -u).lock" || exit 1
exec setarch "$(uname -m)" -R "$wine" "$@"
