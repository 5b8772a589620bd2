// One of two files that register a case of the same name: the program must refuse to run and name both.
#include "harness/harness.hpp"

TEST(twin) {}
