# End-to-end test entries: programs started the way a user starts them.
#
# The harness reads its settings from the environment. A developer's own settings (TEST_NOCAPTURE=1,
# say) must not reach the programs an end-to-end test starts, so every entry made here clears them;
# a test that wants a setting passes it to the program itself.
set(PELLIMO_HARNESS_SETTINGS
  TEST_THREADS TEST_NOCAPTURE TEST_SHUFFLE TEST_SHUFFLE_SEED TEST_TIME_UNIT TEST_TIME_INTEGRATION
  TEST_TIME_DOCTEST TEST_MIN_STACK TEST_BACKTRACE UNSTABLE_OVERRIDE TEST_LAUNCH_TIMEOUT
  TEST_RUN_DEADLINE TEST_TIMEOUT TEST_TOTAL_SHARDS TEST_SHARD_INDEX TEST_SHARD_STATUS_FILE XML_OUTPUT_FILE TEST_TARGET TESTBRIDGE_TEST_ONLY
  TEST_TMPDIR TEST_PREMATURE_EXIT_FILE UPDATE_SNAPSHOTS TEST_UNUSED_SNAPSHOTS TEST_KEEP_HOMES TEST_UNDECLARED_OUTPUTS_DIR
  TEST_TRANSCRIPTS_DIR)

# add_test_shards(NAME VAR [SHARDS n] COMMAND cmd... [ENVIRONMENT VAR=value...])
# Adds the CTest entries of one program with the given environment and sets VAR to their names: NAME
# alone, or with SHARDS, NAME_shard_0 and so on, each running its share of a GoogleTest program's cases
# (GoogleTest's own sharding). The caller sets their other properties.
function(add_test_shards name out)
  cmake_parse_arguments(SHARD "" "SHARDS" "COMMAND;ENVIRONMENT" ${ARGN})
  set(entries)
  set(last 0)
  if(SHARD_SHARDS)
    math(EXPR last "${SHARD_SHARDS} - 1")
  endif()
  foreach(index RANGE ${last})
    set(entry ${name})
    set(environment ${SHARD_ENVIRONMENT})
    if(SHARD_SHARDS)
      set(entry ${name}_shard_${index})
      list(APPEND environment GTEST_TOTAL_SHARDS=${SHARD_SHARDS} GTEST_SHARD_INDEX=${index})
    endif()
    add_test(NAME ${entry} COMMAND ${SHARD_COMMAND})
    set_tests_properties(${entry} PROPERTIES ENVIRONMENT "${environment}")
    list(APPEND entries ${entry})
  endforeach()
  set(${out} ${entries} PARENT_SCOPE)
endfunction()

# add_e2e_test(NAME COMMAND cmd... [ENVIRONMENT VAR=value...] [UNSET VAR...] [LONG] [SHARDS n]
#              [TIMEOUT seconds])
# Adds a CTest entry with the given environment (programs named through $<TARGET_FILE:...>) and
# with the harness's settings and every UNSET variable removed from what it inherits. A LONG entry
# (one that runs for many seconds) is started first by a parallel `ctest -j`, so that it runs beside
# the short ones instead of alone at the end. A GoogleTest program whose cases spend their time
# waiting (on timeouts, sleeping children) is split into SHARDS entries, NAME_shard_0 and so on,
# each running its share of the cases (GoogleTest's own sharding), so that a parallel `ctest -j`
# waits for them side by side. TIMEOUT is each entry's CTest timeout.
function(add_e2e_test name)
  cmake_parse_arguments(E2E "LONG" "SHARDS;TIMEOUT" "COMMAND;ENVIRONMENT;UNSET" ${ARGN})
  set(modifications)
  foreach(variable IN LISTS PELLIMO_HARNESS_SETTINGS E2E_UNSET)
    list(APPEND modifications "${variable}=unset:")
  endforeach()
  add_test_shards(${name} entries SHARDS ${E2E_SHARDS} COMMAND ${E2E_COMMAND} ENVIRONMENT ${E2E_ENVIRONMENT})
  set_tests_properties(${entries} PROPERTIES ENVIRONMENT_MODIFICATION "${modifications}")
  if(E2E_LONG)
    set_tests_properties(${entries} PROPERTIES COST 1000)
  endif()
  if(E2E_TIMEOUT)
    set_tests_properties(${entries} PROPERTIES TIMEOUT ${E2E_TIMEOUT})
  endif()
endfunction()
