# Running the Windows programs of a cross build under wine: the emulator CTest starts them through,
# and the Windows path of the built tav.exe that the suite records in its sandbox settings.

# A prefix of the build's own, so that a build's tests never depend on the state of the user's ~/.wine.
set(PELLIMO_WINEPREFIX "${CMAKE_BINARY_DIR}/wine-prefix" CACHE PATH "Wine prefix the build's tests run in")

if(PELLIMO_WINE AND PELLIMO_WINESERVER)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/wine-run.in ${CMAKE_BINARY_DIR}/wine-run
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE
    @ONLY)
  # One word, so that it can also be handed to test scripts through one environment variable.
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)
else()
  message(STATUS "wine not found: the Windows programs are built but their tests cannot run here")
endif()

# The suite records the path of tav.exe as Windows sees it, with forward slashes. Under wine the build
# tree is on drive Z: (or wherever the prefix maps it), which winepath reports; set this variable when
# the programs will run elsewhere, for example on a Windows machine that sees the build tree as a share.
set(PELLIMO_TAV_WINDOWS_PATH "" CACHE STRING
  "Windows path of the built tav.exe as the suite records it (X:/dir/tav.exe); empty: ask winepath")
if(PELLIMO_TAV_WINDOWS_PATH STREQUAL "" AND CMAKE_CROSSCOMPILING_EMULATOR)
  # The first run creates the prefix, which takes a while.
  execute_process(
    COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} winepath.exe -w ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}
    OUTPUT_VARIABLE pellimo_windows_dir
    RESULT_VARIABLE pellimo_winepath_status
    ERROR_QUIET
    OUTPUT_STRIP_TRAILING_WHITESPACE
    TIMEOUT 600)
  string(REPLACE "\\" "/" pellimo_windows_dir "${pellimo_windows_dir}")
  if(pellimo_winepath_status EQUAL 0 AND pellimo_windows_dir MATCHES "^[A-Za-z]:/")
    string(REGEX REPLACE "/$" "" pellimo_windows_dir "${pellimo_windows_dir}")
    set(PELLIMO_TAV_WINDOWS_PATH "${pellimo_windows_dir}/tav${CMAKE_EXECUTABLE_SUFFIX}" CACHE STRING "" FORCE)
  endif()
endif()
if(PELLIMO_TAV_WINDOWS_PATH STREQUAL "")
  message(WARNING "The Windows path of tav.exe is unknown (no winepath): the suite records the build "
    "path. Set PELLIMO_TAV_WINDOWS_PATH to the path Windows will see.")
else()
  message(STATUS "tav.exe as Windows sees it: ${PELLIMO_TAV_WINDOWS_PATH}")
endif()
