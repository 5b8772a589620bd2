# Cross build for 64-bit Windows with Debian's mingw-w64 toolchain (the posix thread model, which
# std::thread and std::mutex need). Test programs run under wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(PELLIMO_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_CXX_COMPILER ${PELLIMO_MINGW_PREFIX}-g++-posix)
set(CMAKE_C_COMPILER ${PELLIMO_MINGW_PREFIX}-gcc-posix)
set(CMAKE_RC_COMPILER ${PELLIMO_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${PELLIMO_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# wine and its server. Debian installs them as wine-stable and wineserver-stable (plus the programs in
# /usr/lib/wine); the plain names exist only where the alternatives system provides them.
find_program(PELLIMO_WINE NAMES wine wine-stable wine64 PATHS /usr/lib/wine)
find_program(PELLIMO_WINESERVER NAMES wineserver wineserver-stable wineserver64 PATHS /usr/lib/wine)
# The top-level CMakeLists.txt makes the emulator from these: see cmake/wine-run.sh.
