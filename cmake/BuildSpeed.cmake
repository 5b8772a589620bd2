# How the project keeps its builds short on a small machine.
#
# Most of a compile is spent reading the standard headers (and GoogleTest's, in a test), which every
# file includes again. Two levers, each with an option to turn it off:
#   - PELLIMO_UNITY_BUILD: a library or a test program is compiled as one large unit, so that the
#     headers are read once per library instead of once per file. The libraries are small and many,
#     so two cores still have a unit each to compile most of the time.
#   - PELLIMO_PRECOMPILED_HEADERS: the standard headers the libraries use are read once for the
#     whole build into a precompiled header, and the tests' (GoogleTest's with them) into another.
# Both hide a missing #include, so one CI tier builds with both off. The test programs use both
# through pellimo_add_test_program (cmake/TestPrograms.cmake).

option(PELLIMO_UNITY_BUILD "Compile each library and test program as one unit" ON)
option(PELLIMO_PRECOMPILED_HEADERS "Precompile the standard headers (and GoogleTest's for the tests)" ON)

# The standard headers most library files include.
set(PELLIMO_STD_PCH_HEADERS
  <algorithm> <array> <atomic> <chrono> <cstddef> <cstdint> <functional> <memory> <mutex> <optional>
  <span> <string> <string_view> <utility> <variant> <vector>)

# One target holds each precompiled header; the others reuse it, so it is compiled once per build.
# Reusing it needs the same compile options, which the project's targets share.
if(PELLIMO_PRECOMPILED_HEADERS)
  add_library(pellimo_std_pch OBJECT ${CMAKE_CURRENT_LIST_DIR}/pch_anchor.cpp)
  target_link_libraries(pellimo_std_pch PRIVATE project_warnings)
  target_precompile_headers(pellimo_std_pch PRIVATE ${PELLIMO_STD_PCH_HEADERS})
endif()

# The compiler's passes hand their output on through pipes instead of temporary files.
add_compile_options(-pipe)

# A library of the project: a few large units over the shared precompiled header.
#
# pellimo_unity_build(target [OWN_HEADERS])
# With OWN_HEADERS the library reads the standard headers itself. Every unit over the shared header
# waits for that header, which takes seconds to build; a library that nothing else waits for (the CLI's,
# the suite's) is compiled beside the header instead, while the other processor would stand idle.
function(pellimo_unity_build target)
  cmake_parse_arguments(UNITY "OWN_HEADERS" "" "" ${ARGN})
  set_target_properties(${target} PROPERTIES UNITY_BUILD ${PELLIMO_UNITY_BUILD} UNITY_BUILD_BATCH_SIZE 0)
  if(PELLIMO_PRECOMPILED_HEADERS AND NOT UNITY_OWN_HEADERS)
    target_precompile_headers(${target} REUSE_FROM pellimo_std_pch)
  endif()
endfunction()
