#pragma once
// Snapshot checks: a text (a program's output, usually) compared with a file kept beside the suite.
//
//   harness::expect_snapshot(listed.stdout_text(), "list_after_two_adds", home);
//
// compares the text with `<directory>/list_after_two_adds.snap`. With UPDATE_SNAPSHOTS set to any
// value but "0", the check writes the file instead (and passes), so a change is accepted on purpose and
// reviewed in version control. A missing snapshot fails with its path.
//
// The directory, the first that applies:
//   1. the one given to set_snapshot_directory();
//   2. `snapshots/` beside the calling source file, when the compiler names it by an absolute path;
//   3. `snapshots/` beside it under HARNESS_SOURCE_DIR, when the suite is compiled with
//      -DHARNESS_SOURCE_DIR="<source root>" (pairs with -fmacro-prefix-map=<source root>/=, which
//      makes the file names relative).
//
// Before they are compared, both texts have their line ends folded to LF (CR LF, and CR CR LF as a
// text-mode stream on Windows writes CR LF), and the text has its redactions
// applied: the sandbox home's path becomes [HOME], then each match of a pattern the suite registered
// with redact_pattern becomes its placeholder, so that a snapshot holds on every machine and every
// platform.

#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "harness/launch/sandbox.hpp"

namespace harness {

// Replacements made in a text before it is compared with its snapshot, in the order they were added.
class Redactions {
 public:
  Redactions() = default;
  // The home's path (with either separator, as a program may print it) becomes "[HOME]".
  explicit Redactions(const SandboxHome& home) { this->home(home); }

  // Each occurrence of `text` (not empty) becomes `placeholder`.
  Redactions& replace(std::string text, std::string placeholder);
  Redactions& home(const SandboxHome& home);

  // `text` with each run of CRs before an LF dropped, then each replacement made over the whole text,
  // then the registered patterns (redact_pattern) in the order they were registered (and line ends
  // folded once more, should a replacement have made a CR LF). A registered pattern that did not
  // compile raises a failure at `where` naming it and where it was registered.
  std::string apply(std::string_view text, std::source_location where = std::source_location::current()) const;

 private:
  std::vector<std::pair<std::string, std::string>> replacements_;
};

// Registers a redaction that every snapshot check and transcript makes after the home's path: each
// match of `pattern` (the syntax of harness/text/regex.hpp), leftmost first and never overlapping,
// becomes `placeholder`, before comparing and when updating (each search after a match starts where
// that match ended, and `^`, `\A` and `\b` take that place for a start). Call it as the program
// starts, so that it is in place before any case runs; it gives true, to initialise a static:
//   static const bool kHashes = harness::redact_pattern("[GIT-HASH]", "[0-9a-f]{40}");
// A pattern that does not compile is kept with its error: every comparison then fails with the
// pattern, the error and `where` (the registration's file:line).
bool redact_pattern(std::string placeholder, std::string pattern,
                    std::source_location where = std::source_location::current());

// Makes `directory` where every snapshot of the process is kept (rule 1 above); an empty one goes
// back to rules 2 and 3.
void set_snapshot_directory(std::string directory);

// The directory of the snapshots of checks in `source_file` (as the compiler names it) by rules 2 and
// 3 above, or nothing when neither applies.
std::optional<std::string> snapshot_directory_beside(std::string_view source_file, std::string_view source_dir);

// The snapshot file for `name` of a check made at `where` by the rules above, or a failure raised at
// `where` when none applies. `name` is letters, digits, '_', '-' and '.', not starting with '.'.
std::string snapshot_path(std::string_view name, std::string_view source_dir, std::source_location where);

// Compares `text`, redacted, with the snapshot file at `path`; with `update`, writes the file instead
// (creating its directory) unless it already holds that text. Failures are raised at `where`: a
// missing file names its path, a difference shows a line diff (- snapshot, + text) and how to accept
// the new text.
void compare_snapshot(std::string_view text, const std::string& path, const Redactions& redactions, bool update,
                      std::source_location where);

// snapshot_path, then compare_snapshot with `update` set by UPDATE_SNAPSHOTS (any value but "0").
void check_snapshot(std::string_view text, std::string_view name, const Redactions& redactions,
                    std::string_view source_dir, std::source_location where);

}  // namespace harness

#ifdef HARNESS_SOURCE_DIR
#define HARNESS_DETAIL_SOURCE_DIR HARNESS_SOURCE_DIR
#else
#define HARNESS_DETAIL_SOURCE_DIR ""
#endif

namespace harness {

// The checks a suite calls. They are internal to each file that includes this header, so that each
// sees the HARNESS_SOURCE_DIR its own file was compiled with.
[[maybe_unused]] static inline void expect_snapshot(std::string_view text, std::string_view name,
                                                    std::source_location where = std::source_location::current()) {
  check_snapshot(text, name, Redactions(), HARNESS_DETAIL_SOURCE_DIR, where);
}
[[maybe_unused]] static inline void expect_snapshot(std::string_view text, std::string_view name,
                                                    const Redactions& redactions,
                                                    std::source_location where = std::source_location::current()) {
  check_snapshot(text, name, redactions, HARNESS_DETAIL_SOURCE_DIR, where);
}
// With the home's path redacted.
[[maybe_unused]] static inline void expect_snapshot(std::string_view text, std::string_view name,
                                                    const SandboxHome& home,
                                                    std::source_location where = std::source_location::current()) {
  check_snapshot(text, name, Redactions(home), HARNESS_DETAIL_SOURCE_DIR, where);
}

}  // namespace harness
