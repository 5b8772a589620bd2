// The process's shutdown: its steps, the command runner's children, and the signal mask children
// get. Each test shuts its process down for good, so each runs in a process of its own (a death test).
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "platform/env.hpp"
#include "platform/process.hpp"
#include "platform/shutdown.hpp"

namespace platform {
namespace {

std::string g_order;
void remove_step() { g_order += "remove "; }
void end_step() { g_order += "end "; }

LaunchSpec child(std::vector<std::string> args) {
  LaunchSpec spec;
  spec.program = get_env("PLATFORM_TEST_CHILD").value_or("");
  spec.args = std::move(args);
  return spec;
}

class ShutdownDeathTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(ShutdownDeathTest, RunsTheStepsOnceInStageOrderAndTakesNoneAfterwards) {
  EXPECT_EXIT(
      {
        const bool none_at_first = !has_shutdown_steps();
        on_shutdown(ShutdownStage::remove_files, remove_step);
        on_shutdown(ShutdownStage::end_children, end_step);
        shut_down();
        shut_down();
        const bool late = on_shutdown(ShutdownStage::end_children, end_step);
        std::exit(g_order == "end remove " && !late && none_at_first && has_shutdown_steps() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// A child still running when the process shuts down is ended (not waited for), and no child starts
// afterwards.
TEST_F(ShutdownDeathTest, EndsTheRunningChildrenAndStartsNoNewOne) {
  EXPECT_EXIT(
      {
        std::optional<Result<ProcessOutput>> sleeper;
        std::thread launcher([&] { sleeper = run_process(child({"sleep", "60"})); });
        // A run_process call that had not yet started its child by then is refused instead.
        std::this_thread::yield();
        shut_down();
        launcher.join();
        const bool ended = sleeper->ok() ? !sleeper->value().success()
                                         : sleeper->error().kind == ErrorKind::interrupted;
        const auto late = run_process(child({"exit", "0"}));
        std::exit(ended && !late.ok() && late.error().kind == ErrorKind::interrupted ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

#ifndef _WIN32
// The watched signals are blocked in our threads; a child must not inherit that.
TEST_F(ShutdownDeathTest, ChildrenDoNotInheritTheBlockedSignals) {
  EXPECT_EXIT(
      {
        if (watch_termination_requests()) std::exit(2);
        const auto output = run_process(child({"blocked"}));
        std::exit(output.ok() && output.value().stdout_bytes.empty() && !watched_signals().empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}
#endif

}  // namespace
}  // namespace platform
