# harness_add_suite: a test program built on the harness, in one call.
#
#   harness_add_suite(<target>
#     SOURCES file...              the suite's source files
#     [LIBRARIES library...]       further libraries it links
#     [NO_MAIN]                    the suite has a main of its own: harness::main is not linked
#     [SOURCE_ROOT dir]            the root its source positions are relative to and its snapshots
#                                  are found under (default: PROJECT_SOURCE_DIR)
#     ...)                         every other argument goes to harness_discover_tests (TEST_PREFIX,
#                                  TEST_SUFFIX, EXTRA_ARGS, LABELS, TIMEOUT, PROGRAMS,
#                                  WORKING_DIRECTORY, PROPERTIES, DISCOVERY_TIMEOUT, TEST_LIST)
#
# It makes the executable <target> from the sources, links harness::harness and harness::main, and
# compiles it so that:
#   - failure reports and case positions name files relative to SOURCE_ROOT (suite.cpp:12:5, not the
#     checkout's absolute path), with -fmacro-prefix-map for the absolute form of the names and for
#     the relative form Ninja gives a source when the build tree sits inside the source tree;
#   - expect_snapshot finds snapshots/ beside each source under SOURCE_ROOT (HARNESS_SOURCE_DIR).
# Then each case becomes a CTest test (harness_discover_tests); call enable_testing() first, as for
# add_test.

function(harness_add_suite target)
  set(discover_values TEST_PREFIX TEST_SUFFIX TIMEOUT WORKING_DIRECTORY DISCOVERY_TIMEOUT TEST_LIST)
  set(discover_lists EXTRA_ARGS LABELS PROPERTIES PROGRAMS)
  cmake_parse_arguments(arg "NO_MAIN" "SOURCE_ROOT;${discover_values}" "SOURCES;LIBRARIES;${discover_lists}"
                        ${ARGN})
  if(NOT arg_SOURCES)
    message(FATAL_ERROR "harness_add_suite(${target}): no SOURCES given")
  endif()
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "harness_add_suite(${target}): unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_SOURCE_ROOT)
    set(arg_SOURCE_ROOT "${PROJECT_SOURCE_DIR}")
  endif()
  get_filename_component(root "${arg_SOURCE_ROOT}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")

  add_executable(${target} ${arg_SOURCES})
  target_link_libraries(${target} PRIVATE harness::harness ${arg_LIBRARIES})
  if(NOT arg_NO_MAIN)
    target_link_libraries(${target} PRIVATE harness::main)
  endif()
  target_compile_features(${target} PRIVATE cxx_std_20)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE "-fmacro-prefix-map=${root}/=")
    file(RELATIVE_PATH root_from_build "${CMAKE_BINARY_DIR}" "${root}")
    string(REGEX REPLACE "/$" "" root_from_build "${root_from_build}")
    if(root_from_build AND NOT IS_ABSOLUTE "${root_from_build}")
      target_compile_options(${target} PRIVATE "-fmacro-prefix-map=${root_from_build}/=")
    endif()
  endif()
  target_compile_definitions(${target} PRIVATE "HARNESS_SOURCE_DIR=\"${root}\"")

  set(discover_args)
  foreach(keyword IN LISTS discover_values discover_lists)
    if(DEFINED arg_${keyword})
      list(APPEND discover_args ${keyword} ${arg_${keyword}})
    endif()
  endforeach()
  harness_discover_tests(${target} ${discover_args})
endfunction()
