# Run after a test program is built (see HarnessDiscoverTests.cmake): lists its cases and writes the
cmake_policy(VERSION 3.25)
# CTest file that adds one test per case.
include("${TEST_ARGS_FILE}")

set(executor)
if(TEST_EXECUTOR)
  set(executor ${TEST_EXECUTOR})
endif()
execute_process(
  COMMAND ${executor} "${TEST_EXECUTABLE}" --list --format terse
  WORKING_DIRECTORY "${TEST_WORKING_DIR}"
  TIMEOUT ${DISCOVERY_TIMEOUT}
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE listing_errors
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE "${CTEST_FILE}")
  message(FATAL_ERROR "Listing the cases of ${TEST_TARGET} failed (${status}):\n"
                      "  ${executor} ${TEST_EXECUTABLE} --list --format terse\n${listing}${listing_errors}")
endif()

# A bracket argument holds any text that does not contain its own closing bracket.
function(bracket out text)
  set(eq "=")
  while(text MATCHES "]${eq}]")
    string(APPEND eq "=")
  endwhile()
  set(${out} "[${eq}[${text}]${eq}]" PARENT_SCOPE)
endfunction()

# A quoted argument holding `items` as a list.
function(quote out items)
  set(text "")
  foreach(item IN LISTS items)
    string(REPLACE "\\" "\\\\" item "${item}")
    string(REPLACE "\"" "\\\"" item "${item}")
    string(REPLACE "$" "\\$" item "${item}")
    string(REPLACE ";" "\\;" item "${item}")
    if(text STREQUAL "")
      set(text "${item}")
    else()
      string(APPEND text ";${item}")
    endif()
  endforeach()
  set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

# The properties as "NAME value-list" pairs: the list arrives flat, so every CTest test property name
# starts a pair and the words up to the next name are its value (ENVIRONMENT A=1 B=2 gives two items).
set(property_names
  ATTACHED_FILES ATTACHED_FILES_ON_FAIL COST DEPENDS DISABLED ENVIRONMENT ENVIRONMENT_MODIFICATION
  FAIL_REGULAR_EXPRESSION FIXTURES_CLEANUP FIXTURES_REQUIRED FIXTURES_SETUP LABELS MEASUREMENT
  PASS_REGULAR_EXPRESSION PROCESSOR_AFFINITY PROCESSORS REQUIRED_FILES RESOURCE_GROUPS RESOURCE_LOCK
  RUN_SERIAL SKIP_REGULAR_EXPRESSION SKIP_RETURN_CODE TIMEOUT TIMEOUT_AFTER_MATCH TIMEOUT_SIGNAL_GRACE_PERIOD
  TIMEOUT_SIGNAL_NAME WILL_FAIL WORKING_DIRECTORY)
set(property_args "")
set(current "")
set(values "")
foreach(word IN LISTS properties)
  if(word IN_LIST property_names)
    if(current)
      quote(quoted "${values}")
      string(APPEND property_args " ${current} ${quoted}")
    endif()
    set(current "${word}")
    set(values "")
  else()
    list(APPEND values "${word}")
  endif()
endforeach()
if(current)
  quote(quoted "${values}")
  string(APPEND property_args " ${current} ${quoted}")
endif()

set(script "")
set(names "")
bracket(program "${TEST_EXECUTABLE}")
set(launcher "")
foreach(word IN LISTS executor)
  bracket(quoted "${word}")
  string(APPEND launcher " ${quoted}")
endforeach()
set(args "")
foreach(word IN LISTS extra_args)
  bracket(quoted "${word}")
  string(APPEND args " ${quoted}")
endforeach()
bracket(workdir "${TEST_WORKING_DIR}")
# One "name: test" or "name: benchmark" line per case; names may hold ': ' but not a line end.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^(.+): (test|benchmark)$")
    continue()
  endif()
  set(name "${CMAKE_MATCH_1}")
  bracket(case "${name}")
  bracket(ctest_name "${TEST_PREFIX}${name}${TEST_SUFFIX}")
  string(APPEND script "add_test(${ctest_name}${launcher} ${program} --exact ${case}${args})\n")
  # A case the program reports as ignored is skipped. (A regular expression without ';', which would
  # split the property into several.)
  string(APPEND script "set_tests_properties(${ctest_name} PROPERTIES WORKING_DIRECTORY ${workdir}"
                       " SKIP_REGULAR_EXPRESSION [==[test result: ok\. 0 passed. 0 failed. 1 ignored.]==])\n")
  if(property_args)
    string(APPEND script "set_tests_properties(${ctest_name} PROPERTIES${property_args})\n")
  endif()
  list(APPEND names "${TEST_PREFIX}${name}${TEST_SUFFIX}")
endforeach()
bracket(name_list "${names}")
string(APPEND script "set(${TEST_LIST} ${name_list})\n")
file(WRITE "${CTEST_FILE}" "${script}")
