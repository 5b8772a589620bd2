// shutdown: the registry of shutdown steps, shared by every platform.
#include "platform/shutdown.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace platform {
namespace {

struct Steps {
  enum class State { open, running, done };
  std::mutex mutex;
  std::condition_variable finished;
  std::vector<std::pair<ShutdownStage, void (*)()>> steps;
  State state = State::open;
};

// Never destroyed: threads abandoned by an early stop may reach it while the process exits.
Steps& steps() {
  static Steps* const made = new Steps;
  return *made;
}

std::atomic<bool> g_termination_requested{false};
// Set with the first step; read without building the registry.
std::atomic<bool> g_has_steps{false};

void shut_down_at_exit() { shut_down(); }

// Runs the steps, or waits for the run in progress; returns when they are done.
void run_steps() noexcept {
  Steps& s = steps();
  std::vector<std::pair<ShutdownStage, void (*)()>> to_run;
  {
    std::unique_lock lock(s.mutex);
    if (s.state != Steps::State::open) {
      s.finished.wait(lock, [&] { return s.state == Steps::State::done; });
      return;
    }
    s.state = Steps::State::running;
    to_run = s.steps;
  }
  std::stable_sort(to_run.begin(), to_run.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& entry : to_run) entry.second();
  {
    std::lock_guard lock(s.mutex);
    s.state = Steps::State::done;
  }
  s.finished.notify_all();
}

}  // namespace

bool on_shutdown(ShutdownStage stage, void (*step)()) {
  Steps& s = steps();
  std::lock_guard lock(s.mutex);
  if (s.state != Steps::State::open) return false;
  // The backstop for a program that ends without calling shut_down().
  if (s.steps.empty()) std::atexit(shut_down_at_exit);
  s.steps.emplace_back(stage, step);
  g_has_steps.store(true);
  return true;
}

bool has_shutdown_steps() { return g_has_steps.load(); }

void shut_down() noexcept {
  run_steps();
  // The watcher ends the process by the request as soon as the steps are done; returning here would
  // let the caller end it with an ordinary exit status first.
  if (g_termination_requested.load()) detail::wait_for_the_end();
}

bool termination_requested() { return g_termination_requested.load(); }

namespace detail {

void serve_termination_request() noexcept {
  g_termination_requested.store(true);
  run_steps();
}

void note_termination_request() noexcept { g_termination_requested.store(true); }

void run_urgent_steps() noexcept {
  Steps& s = steps();
  std::vector<void (*)()> urgent;
  {
    std::lock_guard lock(s.mutex);
    for (const auto& [stage, step] : s.steps) {
      if (stage == ShutdownStage::end_children) urgent.push_back(step);
    }
  }
  for (void (*step)() : urgent) step();
}

void wait_for_the_end() noexcept {
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

}  // namespace detail
}  // namespace platform
