#pragma once
// Registration of the benchmark programs' trivial cases.

#include <string>
#include <vector>

#include "harness/core/descriptor.hpp"

// A trivial unit case with a source position, as a registration macro would give it.
inline harness::TestDescriptor bench_case(const char* name, harness::StaticTestFn fn) {
  harness::TestDescriptor desc;
  desc.name = name;
  desc.source_path = "bench\\cases";
  desc.start_line = 1;
  desc.start_col = 1;
  desc.end_line = 1;
  desc.end_col = 1;
  desc.test_kind = harness::TestKind::unit;
  desc.test_fn = fn;
  return desc;
}
