# The project's GoogleTest programs, each made by one call:
#
#   pellimo_add_test_program(<name>
#     SOURCES file...              the program's sources
#     [ALONE file...]              sources compiled each as a unit of its own, without the precompiled
#                                  header (a file that defines the harness's TEST beside GoogleTest's)
#     LIBRARIES library...         what it links besides GoogleTest and its main
#     [DEPENDS target...]          programs its cases start, built before it
#     [ENVIRONMENT VAR=value...]   the environment of its CTest entries (one variable for a program
#                                  discovered by case: gtest_discover_tests takes a value as one word)
#     [TIMEOUT seconds]            the CTest timeout of each entry
#     [SANITIZE sanitizer...]      compile and link it (alone) with these sanitizers, at -O1
#     and how CTest runs it, one of:
#     [TEST_PREFIX prefix]         (the default) one entry per case, listed by gtest_discover_tests,
#                                  or PELLIMO_TEST_PROGRAM_SHARDS entries when that is set (below)
#     END_TO_END [LONG] [SHARDS n] one entry running the whole program without the harness's settings
#                                  the developer may have set, or n entries sharing its cases
#                                  (add_e2e_test, cmake/E2eTests.cmake)
#   )
#
# Every such program is compiled as one unit over the tests' precompiled header (standard headers and
# GoogleTest's; PELLIMO_UNITY_BUILD and PELLIMO_PRECOMPILED_HEADERS turn either off), with the
# project's warnings, and its own code without optimisation: it runs once per test run and is what one
# steps through when a test fails, and unoptimised it compiles in about half the time. The libraries
# it tests keep the build's optimisation.
#
# Under an emulator every process start costs a tenth of a second or more (wine), and under a sanitizer
# tens of milliseconds; a program run per case would start each test program hundreds of times. With
# PELLIMO_TEST_PROGRAM_SHARDS set (by default in cross builds), each program discovered by case is that
# many CTest entries instead, PREFIX.NAME_shard_I, each running its share of the cases in one process
# (GoogleTest's own sharding), side by side under a parallel `ctest -j`. A failing case is named in its
# entry's output. TIMEOUT, a case's limit, does not apply: each entry has 1200 s, so a hang still fails
# it. They start before the single-process entries (COST), being longer.

if(CMAKE_CROSSCOMPILING)
  set(pellimo_default_program_shards 2)
else()
  set(pellimo_default_program_shards 0)
endif()
set(PELLIMO_TEST_PROGRAM_SHARDS ${pellimo_default_program_shards} CACHE STRING
  "CTest entries per GoogleTest program, each running a share of its cases; 0: one entry per case")

# The tests' precompiled header, compiled once and reused by every test program.
if(PELLIMO_PRECOMPILED_HEADERS)
  add_library(pellimo_test_pch OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch_anchor.cpp)
  target_link_libraries(pellimo_test_pch PRIVATE GTest::gtest project_warnings)
  target_compile_options(pellimo_test_pch PRIVATE -O0)
  target_precompile_headers(pellimo_test_pch PRIVATE ${PELLIMO_STD_PCH_HEADERS} <gtest/gtest.h>)
endif()

function(pellimo_add_test_program name)
  cmake_parse_arguments(arg "END_TO_END;LONG" "TEST_PREFIX;TIMEOUT;SHARDS"
                        "SOURCES;ALONE;LIBRARIES;DEPENDS;ENVIRONMENT;SANITIZE" ${ARGN})
  if(NOT arg_SOURCES)
    message(FATAL_ERROR "pellimo_add_test_program(${name}): no SOURCES given")
  endif()
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "pellimo_add_test_program(${name}): unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_END_TO_END AND (arg_LONG OR arg_SHARDS))
    message(FATAL_ERROR "pellimo_add_test_program(${name}): LONG and SHARDS belong to END_TO_END")
  endif()
  if(arg_END_TO_END AND DEFINED arg_TEST_PREFIX)
    message(FATAL_ERROR "pellimo_add_test_program(${name}): an END_TO_END program has no TEST_PREFIX")
  endif()
  list(LENGTH arg_ENVIRONMENT variables)
  if(NOT arg_END_TO_END AND variables GREATER 1)
    message(FATAL_ERROR "pellimo_add_test_program(${name}): a program discovered by case takes one ENVIRONMENT variable")
  endif()

  add_executable(${name} ${arg_SOURCES} ${arg_ALONE})
  target_link_libraries(${name} PRIVATE ${arg_LIBRARIES} GTest::gtest_main project_warnings)
  if(arg_DEPENDS)
    add_dependencies(${name} ${arg_DEPENDS})
  endif()
  set_target_properties(${name} PROPERTIES UNITY_BUILD ${PELLIMO_UNITY_BUILD} UNITY_BUILD_BATCH_SIZE 0)
  if(arg_ALONE)
    set_source_files_properties(${arg_ALONE} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON SKIP_PRECOMPILE_HEADERS ON)
  endif()
  if(arg_SANITIZE)
    # Options of its own: the shared header, compiled without them, cannot be read.
    list(JOIN arg_SANITIZE "," sanitizers)
    target_compile_options(${name} PRIVATE -fsanitize=${sanitizers} -fno-sanitize-recover=all
                           -fno-omit-frame-pointer -O1)
    target_link_options(${name} PRIVATE -fsanitize=${sanitizers})
  else()
    target_compile_options(${name} PRIVATE -O0)
    if(PELLIMO_PRECOMPILED_HEADERS)
      target_precompile_headers(${name} REUSE_FROM pellimo_test_pch)
    endif()
  endif()

  if(arg_END_TO_END)
    set(long)
    if(arg_LONG)
      set(long LONG)
    endif()
    add_e2e_test(${name} ${long} SHARDS ${arg_SHARDS} TIMEOUT ${arg_TIMEOUT} COMMAND ${name}
                 ENVIRONMENT ${arg_ENVIRONMENT})
  elseif(PELLIMO_TEST_PROGRAM_SHARDS GREATER 0)
    add_test_shards(${arg_TEST_PREFIX}${name} entries SHARDS ${PELLIMO_TEST_PROGRAM_SHARDS}
                    COMMAND ${name} ENVIRONMENT ${arg_ENVIRONMENT})
    set_tests_properties(${entries} PROPERTIES TIMEOUT 1200 COST 100)
  else()
    set(discovery)
    if(CMAKE_CROSSCOMPILING)
      # Listing the cases means starting the program under the emulator: do it when CTest runs, not
      # during the build, and allow for the emulator's slow first start.
      set(discovery DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120)
    endif()
    set(properties)
    if(arg_ENVIRONMENT)
      list(APPEND properties ENVIRONMENT "${arg_ENVIRONMENT}")
    endif()
    if(arg_TIMEOUT)
      list(APPEND properties TIMEOUT ${arg_TIMEOUT})
    endif()
    if(properties)
      list(PREPEND properties PROPERTIES)
    endif()
    gtest_discover_tests(${name} TEST_PREFIX "${arg_TEST_PREFIX}" ${discovery} ${properties})
  endif()
endfunction()
