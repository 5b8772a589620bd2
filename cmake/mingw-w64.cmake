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

# Test programs run under wine through a small wrapper that keeps the wine server off CTest's pipes. One
# word, so that it can also be handed to test scripts through one environment variable.
find_program(PELLIMO_WINE NAMES wine wine64)
if(PELLIMO_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
endif()
