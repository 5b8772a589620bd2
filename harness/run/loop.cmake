# Capture, panic reports, run loop, entry.
target_sources(harness_core PRIVATE panic.cpp capture.cpp)
target_sources(harness_run PRIVATE entry.cpp)
