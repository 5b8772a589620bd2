// A program of the package's users with a folder of transcripts beside a C++ case, its commands
// naming the platform's test child as a built program. The end-to-end test gives it folders of its
// own through TEST_TRANSCRIPTS_DIR.
#include "harness/harness.hpp"
#include "harness/transcripts.hpp"

TEST(a_cpp_case) {}

TRANSCRIPTS(sessions, "transcripts", {"child", "PLATFORM_TEST_CHILD"});
