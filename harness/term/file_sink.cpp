/*
 * Opens the files that reports are written to, either in place or through a temporary file that
 * takes the target's place at the end. For a whole file, create() settles the target and opens the
 * handle, writes go to that handle, and close() renames the temporary over the target. The member
 * temporary_ links these steps: while it is not empty, a temporary file still waits to be renamed
 * or removed, and both close() and the destructor go by it.
 */
#include "harness/term/file_sink.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <utility>

#include "platform/fs.hpp"
#include "platform/random.hpp"

namespace harness {

platform::Result<std::unique_ptr<FileSink>> FileSink::create(const std::string& path) {
  auto file = platform::File::create(path);
  if (!file) return file.error();
  return std::make_unique<FileSink>(std::move(file.value()));
}

namespace {

// Names the path the user gave in an error about it.
platform::Error about(const std::string& path, platform::Error error) {
  error.context = "\"" + path + "\": " + error.context;
  return error;
}

// A name for the temporary file beside `target` that no earlier run has used, or so unlikely to be
// that a few tries find one.
std::string temporary_name(const std::string& target, unsigned attempt) {
  static std::atomic<std::uint64_t> counter{0};
  // If the random source fails, its part is 0 and the clock, the counter and the attempt still
  // vary the name. The counter goes into the top 16 bits, so going from 0 to 1 flips bit 48, far
  // from the low bits that the attempt changes.
  const std::uint64_t salt =
      platform::secure_random_u64().value_or(0) ^
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^ (counter++ << 48) ^ attempt;
  // Sixteen hex digits and the NUL.
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(salt));
  return target + "." + hex + ".partial";
}

}  // namespace

platform::Result<std::unique_ptr<WholeFileSink>> WholeFileSink::create(const std::string& path) {
  auto resolved = platform::resolve_links(path);
  if (!resolved) return about(path, resolved.error());
  const std::string& target = resolved.value();
  auto kind = platform::path_kind(target);
  if (!kind) return about(path, kind.error());
  switch (kind.value()) {
    case platform::PathKind::directory:
      return platform::Error::custom(platform::ErrorKind::invalid_input, "is a directory", "\"" + path + "\"");
    case platform::PathKind::other: {
      auto file = platform::File::open_existing(target);
      if (!file) return about(path, file.error());
      return std::make_unique<WholeFileSink>(std::move(file.value()), std::string(), target);
    }
    case platform::PathKind::missing:
    case platform::PathKind::regular:
      break;
  }
  constexpr unsigned kAttempts = 8;
  for (unsigned attempt = 0;; ++attempt) {
    std::string temporary = temporary_name(target, attempt);
    auto file = platform::File::create_new(temporary);
    if (file) return std::make_unique<WholeFileSink>(std::move(file.value()), std::move(temporary), target);
    // Only a name already taken is worth another try; a different error, or the eighth collision,
    // is returned.
    if (file.error().kind != platform::ErrorKind::already_exists || attempt + 1 == kAttempts) {
      return about(path, file.error());
    }
  }
}

WholeFileSink::~WholeFileSink() {
  if (temporary_.empty()) return;
  // The handle is dropped first, so that the file is closed when it is removed.
  file_ = platform::File();
  (void)platform::remove_file(temporary_);
}

platform::Status WholeFileSink::close() {
  // Closed before the rename, which Windows refuses for a file still open.
  file_ = platform::File();
  if (temporary_.empty()) return std::nullopt;
  // Emptied before the rename, so that after success or failure the destructor has nothing left to
  // remove, and a second close() returns at the check above.
  const std::string temporary = std::exchange(temporary_, std::string());
  if (platform::Status status = platform::replace_file(temporary, target_)) {
    (void)platform::remove_file(temporary);
    return status;
  }
  return std::nullopt;
}

}  // namespace harness
