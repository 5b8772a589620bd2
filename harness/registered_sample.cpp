// A program as a user of the package writes it: cases registered with the short markers, run by the
// ready-made main of harness_main. registered_e2e_test.cpp runs it and reads what users would see.
#include <stdexcept>
#include <string>

#include "harness/harness.hpp"

namespace registered {

TEST(check_shows_both_sides) {
  const std::string listed = "1. buy milk\n";
  CHECK(listed.size() == 12u);
  CHECK(listed == "1. buy milk\n2. call Ann\n");
}

TEST(exception_names_its_type) { throw std::runtime_error("the list file is corrupt"); }

struct Sum {
  const char* name;
  int a, b, total;
};
const Sum kSums[] = {{"small", 1, 2, 3}, {"wrong", 2, 2, 5}};

TEST_TABLE(sums, kSums) { CHECK(row.a + row.b == row.total); }

TEST(skipped_at_run_time) { harness::skip("needs a feature this machine lacks"); }

}  // namespace registered
