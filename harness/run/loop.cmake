# Capture, panic reports, run loop, entry.
target_sources(harness_core PRIVATE panic.cpp capture.cpp payload.cpp stdio_capture.cpp safeguard.cpp)
target_sources(harness_run PRIVATE entry.cpp run_loop.cpp case_runner.cpp outcome_rules.cpp watch_list.cpp)

if(PELLIMO_BUILD_TESTS)
  add_executable(run_tests
    capture_test.cpp panic_test.cpp outcome_rules_test.cpp channel_test.cpp watch_list_test.cpp
    case_runner_test.cpp run_loop_test.cpp)
  target_link_libraries(run_tests PRIVATE harness_run GTest::gtest_main project_warnings)
  gtest_discover_tests(run_tests)
  add_subdirectory(selftest)
endif()
