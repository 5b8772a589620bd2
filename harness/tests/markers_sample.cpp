// Cases registered with the short markers, one of each form; markers_test.cpp reads them back from
// the registry. The lines and columns of their names are checked, so keep each marker at the start
// of its line.
#include "harness/harness.hpp"

namespace sample {

TEST(sample_plain) {}
TEST(sample_integration, kind(integration)) {}
TEST(sample_should_panic, should_panic()) { harness::fail("any failure"); }
TEST(sample_should_panic_with, should_panic("boom"), kind(doc)) { harness::fail("a boom"); }
TEST(sample_ignored, ignore()) {}
TEST(sample_ignored_why, ignore("needs a network"), should_panic()) {}
BENCH(sample_bench) {
  bencher.iter([] { return 1; });
}

}  // namespace sample
