// The main job as GoogleTest tests: the suite's three scenarios, each a TEST, run by GoogleTest's own
// main (one after another, as GoogleTest runs tests). The CLI is found as the suite finds it.
#include <gtest/gtest.h>

#include "tests/pellimo.hpp"

TEST(intake, message_file_body_accepted) { suite::message_file_body_accepted(); }
TEST(intake, positional_mangled_body_rejected) { suite::positional_mangled_body_rejected(); }
TEST(intake, stdin_body_accepted) { suite::stdin_body_accepted(); }
