// With REGISTERED_BANNER set, the sample prints a line through C's standard output before the harness
// starts, as a library's static initialiser might; registered_e2e_test.cpp checks it comes first.
#include <cstdio>
#include <cstdlib>

namespace registered {

const bool kBanner = std::getenv("REGISTERED_BANNER") != nullptr && std::printf("banner\n") > 0;

}  // namespace registered
