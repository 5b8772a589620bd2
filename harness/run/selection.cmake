# Selection, shuffle, benchmark driver, tallies.
target_sources(harness_core PRIVATE descriptor.cpp tally.cpp)
