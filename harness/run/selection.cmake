# Selection, shuffle, benchmark driver, tallies.
# The driver and the tallies belong to every layer; selection needs the command-line options.
target_sources(harness_core PRIVATE descriptor.cpp tally.cpp bench.cpp)
target_sources(harness_run PRIVATE selection.cpp siphash.cpp)

if(PELLIMO_BUILD_TESTS)
  add_executable(selection_tests selection_test.cpp siphash_test.cpp bench_test.cpp tally_test.cpp)
  target_link_libraries(selection_tests PRIVATE harness_run GTest::gtest_main project_warnings)
  gtest_discover_tests(selection_tests)
endif()
