# harness_discover_tests: one CTest test per case of a test program built on the harness.
#
#   harness_discover_tests(<target>
#     [EXTRA_ARGS arg...]          arguments given to every case's run, after --exact and the name
#     [TEST_PREFIX prefix]         put before each case's name in its CTest name
#     [TEST_SUFFIX suffix]         put after it
#     [LABELS label...]            CTest labels of every case
#     [TIMEOUT seconds]            CTest timeout of every case. The case's run gets a deadline a
#                                  tenth of it (at least 2 and at most 5 seconds) before (TEST_RUN_DEADLINE, unless
#                                  PROPERTIES names that variable): at the deadline the harness ends
#                                  the case's launched programs, removes its homes, names it on
#                                  standard error and exits 101, before CTest's own end comes. That
#                                  end is a kill (SIGKILL) before CMake 3.27, which would leave both
#                                  behind; from 3.27 it is SIGTERM with a grace of 5 seconds (unless
#                                  PROPERTIES names the signal), which the harness also serves
#     [PROGRAMS target...]         programs of the build the cases launch (the CLI under test): each
#                                  case's environment gets BUILT_BIN_<target>=<its built file>, which
#                                  harness::built_program("<target>") reads, and the programs are
#                                  built with <target>
#     [WORKING_DIRECTORY dir]      where the cases run (default: the current binary directory)
#     [PROPERTIES name value...]   further CTest properties of every case; a property whose value
#                                  is a list takes every word up to the next property name
#                                  (PROPERTIES ENVIRONMENT A=1 B=2 LABELS slow)
#     [DISCOVERY_TIMEOUT seconds]  how long listing the cases may take (default 5)
#     [TEST_LIST variable])        variable set, while CTest reads the tests, to the list of names
#
# After each build of <target> the program lists its cases (`--list --format terse`, one
# "name: test" or "name: benchmark" line each) and a CTest file is written that adds one test per
# case: the program run with `--exact <name>` and the extra arguments. A case the program reports
# as ignored counts as skipped. The list is read when CTest starts, so it always matches the
# program that was built.

# Cached, so that the function finds its script from any directory of the project, also when the
# harness was taken in with add_subdirectory.
set(_HARNESS_DISCOVER_TESTS_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/HarnessDiscoverTestsScript.cmake" CACHE INTERNAL "")

# The run's deadline for a CTest TIMEOUT of `timeout` (seconds, fractions allowed), in seconds, into
# `out`: a tenth of it before, at least 2 seconds and at most 5 but never more than half of it, as the
# harness sets it below a runner's TEST_TIMEOUT.
# That leaves the harness time to end the case's process trees and remove its homes before CTest's kill.
function(_harness_deadline_below out timeout)
  if(NOT timeout MATCHES "^([0-9]+)(\\.([0-9]*))?$")
    message(FATAL_ERROR "TIMEOUT ${timeout} is not a number of seconds")
  endif()
  string(SUBSTRING "${CMAKE_MATCH_3}000" 0 3 millis)
  math(EXPR total "${CMAKE_MATCH_1} * 1000 + ${millis}")
  math(EXPR margin "${total} / 10")
  if(margin LESS 2000)
    set(margin 2000)
  elseif(margin GREATER 5000)
    set(margin 5000)
  endif()
  math(EXPR half "${total} / 2")
  if(margin GREATER half)
    set(margin ${half})
  endif()
  math(EXPR limit "${total} - ${margin}")
  if(limit LESS 1)
    message(FATAL_ERROR "TIMEOUT ${timeout} leaves no time for a run")
  endif()
  math(EXPR whole "${limit} / 1000")
  math(EXPR fraction "${limit} % 1000")
  if(fraction EQUAL 0)
    set(${out} "${whole}" PARENT_SCOPE)
  else()
    string(LENGTH "${fraction}" digits)
    while(digits LESS 3)
      string(PREPEND fraction "0")
      math(EXPR digits "${digits} + 1")
    endwhile()
    string(REGEX REPLACE "0+$" "" fraction "${fraction}")
    set(${out} "${whole}.${fraction}" PARENT_SCOPE)
  endif()
endfunction()

function(harness_discover_tests target)
  cmake_parse_arguments(arg "" "TEST_PREFIX;TEST_SUFFIX;TIMEOUT;WORKING_DIRECTORY;DISCOVERY_TIMEOUT;TEST_LIST"
                        "EXTRA_ARGS;LABELS;PROPERTIES;PROGRAMS" ${ARGN})
  if(NOT arg_WORKING_DIRECTORY)
    set(arg_WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
  endif()
  if(NOT arg_DISCOVERY_TIMEOUT)
    set(arg_DISCOVERY_TIMEOUT 5)
  endif()
  if(NOT arg_TEST_LIST)
    set(arg_TEST_LIST ${target}_TESTS)
  endif()
  set(properties ${arg_PROPERTIES})
  # Variables of the cases' environment, put into the ENVIRONMENT the caller gave, if any: a second
  # ENVIRONMENT would replace the first.
  set(environment)
  foreach(program IN LISTS arg_PROGRAMS)
    if(NOT TARGET ${program})
      message(FATAL_ERROR "harness_discover_tests(${target}): PROGRAMS names ${program}, which is no target")
    endif()
    list(APPEND environment "BUILT_BIN_${program}=$<TARGET_FILE:${program}>")
    add_dependencies(${target} ${program})
  endforeach()
  if(arg_TIMEOUT)
    if(CMAKE_VERSION VERSION_GREATER_EQUAL 3.27 AND NOT "TIMEOUT_SIGNAL_NAME" IN_LIST properties)
      list(APPEND properties TIMEOUT_SIGNAL_NAME SIGTERM TIMEOUT_SIGNAL_GRACE_PERIOD 5)
    endif()
    if(NOT properties MATCHES "TEST_RUN_DEADLINE=")
      _harness_deadline_below(deadline "${arg_TIMEOUT}")
      list(APPEND environment "TEST_RUN_DEADLINE=${deadline}")
    endif()
    list(APPEND properties TIMEOUT ${arg_TIMEOUT})
  endif()
  if(arg_LABELS)
    list(APPEND properties LABELS ${arg_LABELS})
  endif()
  if(environment)
    list(FIND properties ENVIRONMENT at)
    if(at EQUAL -1)
      list(APPEND properties ENVIRONMENT ${environment})
    else()
      math(EXPR at "${at} + 1")
      list(INSERT properties ${at} ${environment})
    endif()
  endif()

  set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}")
  set(include_file "${base}_harness_include.cmake")
  set(tests_file "${base}_harness_tests.cmake")
  # Lists are passed through a file, so that semicolons and quotes in the arguments survive; it is
  # written when the build system is generated, so generator expressions in them are evaluated.
  set(args_file "${base}_harness_args.cmake")
  file(GENERATE OUTPUT "${args_file}" CONTENT
    "set(extra_args [==[${arg_EXTRA_ARGS}]==])\nset(properties [==[${properties}]==])\n")
  add_custom_command(TARGET ${target} POST_BUILD
    BYPRODUCTS "${tests_file}"
    COMMAND "${CMAKE_COMMAND}"
            -D "TEST_TARGET=${target}"
            -D "TEST_EXECUTABLE=$<TARGET_FILE:${target}>"
            -D "TEST_EXECUTOR=$<TARGET_PROPERTY:${target},CROSSCOMPILING_EMULATOR>"
            -D "TEST_WORKING_DIR=${arg_WORKING_DIRECTORY}"
            -D "TEST_PREFIX=${arg_TEST_PREFIX}"
            -D "TEST_SUFFIX=${arg_TEST_SUFFIX}"
            -D "TEST_LIST=${arg_TEST_LIST}"
            -D "TEST_ARGS_FILE=${args_file}"
            -D "DISCOVERY_TIMEOUT=${arg_DISCOVERY_TIMEOUT}"
            -D "CTEST_FILE=${tests_file}"
            -P "${_HARNESS_DISCOVER_TESTS_SCRIPT}"
    VERBATIM)
  file(WRITE "${include_file}"
    "if(EXISTS \"${tests_file}\")\n"
    "  include(\"${tests_file}\")\n"
    "else()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
