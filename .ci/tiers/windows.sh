#!/usr/bin/env bash
# packages: g++-mingw-w64-x86-64-posix wine wine64 googletest
# Windows tier: the mingw-w64 cross build, its whole CTest suite under wine (in the build's own wine
# prefix), then pellimo.exe against tav.exe as a user would run it.
set -euo pipefail
cmake -S . -B build-win -G Ninja -DPELLIMO_BUILD_TESTS=ON -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
cmake --build build-win
status=0
ctest --test-dir build-win -j2 --output-on-failure || { status=$?; .ci/failed-tests build-win; }
if ((status == 0)); then
  build-win/wine-run build-win/pellimo.exe || status=$?
fi
# The server lingers a minute after the last program; the tier ends now.
WINEPREFIX=$(sed -n 's/^PELLIMO_WINEPREFIX:PATH=//p' build-win/CMakeCache.txt) \
  "$(sed -n 's/^PELLIMO_WINESERVER:FILEPATH=//p' build-win/CMakeCache.txt)" -k 2>/dev/null || true
exit "$status"
