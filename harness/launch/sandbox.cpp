#include "harness/launch/sandbox.hpp"

#include <chrono>
#include <exception>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "harness/core/capture.hpp"
#include "harness/core/panic.hpp"
#include "harness/core/settings.hpp"
#include "harness/core/skip.hpp"
#include "harness/launch/expect.hpp"
#include "harness/launch/sandbox_name.hpp"
#include "platform/fs.hpp"
#include "platform/random.hpp"
#include "platform/shutdown.hpp"

namespace harness {
namespace {

// Homes whose owners have not released them yet. A run that stops early (fail-fast, an I/O error on
// the report, a termination request) abandons the cases still running; the process's shutdown then
// removes what they hold (after the children that could write into the homes have ended). A home is
// created and registered under one lock, and the shutdown step closes the registry under the same
// lock, so no home is created that the step does not see. Never destroyed, because abandoned case
// threads may still reach it while the process exits.
struct LiveHomes {
  std::mutex mutex;
  std::set<std::string> paths;
  bool closed = false;
};

void remove_abandoned_homes();

LiveHomes& live_homes() {
  static LiveHomes* const homes = [] {
    auto* made = new LiveHomes;
    made->closed = !platform::on_shutdown(platform::ShutdownStage::remove_files, remove_abandoned_homes);
    return made;
  }();
  return *homes;
}

// Removes a home, passing over it again while a pass leaves it behind, for two reasons:
//  - a case abandoned while seeding its home can add an entry between a pass's listing and its final
//    rmdir (nothing recreates the home itself: seeding creates one level at a time, and a case adds
//    only a handful of entries);
//  - on Windows a folder that a child held as its current folder can stay a moment after the child is
//    seen to end, until the system has closed the child's handles.
// Each further pass waits a little longer first: at most 140 ms in all, spent only when a pass failed.
constexpr int kRemovalPasses = 8;
constexpr std::chrono::milliseconds kRemovalBackoff{5};

void remove_home(const std::string& path) {
  for (int pass = 0; pass < kRemovalPasses; ++pass) {
    if (pass > 0) std::this_thread::sleep_for(kRemovalBackoff * pass);
    if (!platform::remove_all(path) || !platform::exists(path)) return;
  }
}

void remove_abandoned_homes() {
  LiveHomes& homes = live_homes();
  std::lock_guard lock(homes.mutex);
  homes.closed = true;
  for (const std::string& path : homes.paths) remove_home(path);
  homes.paths.clear();
}

}  // namespace

platform::Result<SandboxHome> SandboxHome::create_in(const std::string& base) {
  const Wyrand generator(thread_generator().next());
  LiveHomes& homes = live_homes();
  std::lock_guard lock(homes.mutex);
  if (homes.closed) {
    return platform::Error::custom(platform::ErrorKind::interrupted,
                                   "the program is shutting down: no new sandbox home is created", base);
  }
  // The home's path is the one the system gives back: links resolved, no "//" or "/./", absolute, long
  // names on Windows rather than 8.3 short ones. A CLI that prints its working directory prints that
  // spelling, and only a path spelt the same is redacted from a snapshot.
  auto canonical = platform::canonical_path(base);
  auto path = create_unique_dir(canonical ? canonical.value() : base, generator, platform::create_dir,
                                platform::secure_random_u64);
  if (!path) return path.error();
  homes.paths.insert(path.value());
  return SandboxHome(std::move(path.value()));
}

platform::Result<SandboxHome> SandboxHome::create() {
  // A test runner that gives each test a temporary directory of its own (Bazel) wants it used.
  if (auto runner_dir = suite_settings().runner_temp_dir) {
    return create_in(*runner_dir);
  }
  auto base = platform::temp_dir();
  if (!base) return base.error();
  return create_in(base.value());
}

SandboxHome::SandboxHome(SandboxHome&& other) noexcept
    : path_(std::exchange(other.path_, {})), unwinding_(other.unwinding_), skips_(other.skips_) {}

SandboxHome& SandboxHome::operator=(SandboxHome&& other) noexcept {
  if (this != &other) {
    reset();
    path_ = std::exchange(other.path_, {});
    unwinding_ = other.unwinding_;
    skips_ = other.skips_;
  }
  return *this;
}

SandboxHome::SandboxHome(std::string path)
    : path_(std::move(path)), unwinding_(std::uncaught_exceptions()), skips_(live_skips()) {}

namespace {

bool keep_homes_of_failures() { return suite_settings().keep_homes; }

}  // namespace

SandboxHome::~SandboxHome() {
  const int failures_unwinding = (std::uncaught_exceptions() - unwinding_) - (live_skips() - skips_);
  if (!path_.empty() && failures_unwinding > 0 && keep_homes_of_failures()) {
    keep();
    return;
  }
  reset();
}

void SandboxHome::keep() noexcept {
  try {
    {
      LiveHomes& homes = live_homes();
      std::lock_guard lock(homes.mutex);
      homes.paths.erase(path_);
    }
    std::string kept = path_;
    std::string why_not_moved;
    // Under Bazel the outputs directory is often another mount than the sandbox the home is in, which
    // Bazel deletes after the test: move_tree copies there when a rename cannot cross. The note names
    // the home where it is in the end.
    if (auto outputs = suite_settings().outputs_dir) {
      const std::string name = path_.substr(path_.find_last_of("/\\") + 1);
      const std::string moved = platform::join_path(*outputs, name);
      if (platform::Status status = platform::move_tree(path_, moved)) {
        why_not_moved = "note: it could not be moved to the test's outputs: " + status->debug() + "\n";
      } else {
        kept = moved;
      }
    }
    print_err("note: the home of this failing case is kept: " + kept + "\n" + why_not_moved);
  } catch (...) {
    // Out of memory: the home stays where it is, unannounced.
  }
  path_.clear();
}

void SandboxHome::reset() noexcept {
  if (path_.empty()) return;
  // A tree that cannot be removed is left behind without a word: the case's outcome stands.
  try {
    // Removed before it leaves the registry: a shutdown that comes meanwhile removes it as well,
    // rather than miss a home whose removal the exit cuts short.
    remove_home(path_);
    LiveHomes& homes = live_homes();
    std::lock_guard lock(homes.mutex);
    homes.paths.erase(path_);
  } catch (...) {
  }
  path_.clear();
}

namespace {

// The names of a '/'-separated path inside a home, or nothing when it is empty, absolute, or holds
// an empty name, ".", ".." or a backslash, any of which could leave the home or mean one thing on one
// platform and another elsewhere.
std::optional<std::vector<std::string_view>> home_relative_names(std::string_view relative) {
  std::vector<std::string_view> names;
  if (relative.empty()) return std::nullopt;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = relative.find('/', start);
    const std::string_view name =
        relative.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (name.empty() || name == "." || name == ".." || name.find('\\') != std::string_view::npos ||
        name.find(':') != std::string_view::npos) {
      return std::nullopt;
    }
    names.push_back(name);
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return names;
}

}  // namespace

std::string SandboxHome::file(std::string_view relative, std::source_location where) const {
  const auto names = home_relative_names(relative);
  if (!names) {
    fail("\"" + std::string(relative) +
             "\" is not a path inside the home: give '/'-separated names, without \"..\", \".\" or a leading '/'",
         where);
  }
  std::string path = path_;
  for (std::string_view name : *names) path = platform::join_path(path, name);
  return path;
}

void SandboxHome::write(std::string_view relative, std::string_view bytes, std::source_location where) const {
  const std::string path = file(relative, where);
  const auto names = home_relative_names(relative);
  std::string dir = path_;
  for (std::size_t k = 0; k + 1 < names->size(); ++k) {
    dir = platform::join_path(dir, (*names)[k]);
    expect_ok(platform::create_dir_in_place(dir), where);
  }
  expect_ok(platform::write_file(path, bytes), where);
}

std::string SandboxHome::read(std::string_view relative, std::source_location where) const {
  return expect_ok(platform::read_file(file(relative, where)), where);
}

SandboxHome create_sandbox_home(std::source_location where) {
  return expect_ok(SandboxHome::create(), where);
}

}  // namespace harness
