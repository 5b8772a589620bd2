#include "harness/launch/snapshot.hpp"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>

#include "harness/core/capture.hpp"
#include "harness/core/panic.hpp"
#include "harness/core/settings.hpp"
#include "harness/core/show.hpp"
#include "harness/core/snapshot_use.hpp"
#include "harness/launch/expect.hpp"
#include "harness/launch/redaction_registry.hpp"
#include "harness/launch/pattern_search.hpp"
#include "harness/text/regex.hpp"
#include "harness/launch/sandbox_name.hpp"
#include "harness/launch/whole_file.hpp"
#include "harness/text/decimal.hpp"
#include "platform/fs.hpp"

namespace harness {
namespace {

struct SnapshotDirectory {
  std::mutex mutex;
  std::optional<std::string> path;
};

SnapshotDirectory& chosen_directory() {
  static SnapshotDirectory directory;
  return directory;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = text.find(from, start);
    if (at == std::string::npos) break;
    out.append(text, start, at - start);
    out += to;
    start = at + from.size();
  }
  if (start == 0) return;
  out.append(text, start, std::string::npos);
  text = std::move(out);
}

// Line ends folded to LF: a run of CRs before an LF goes with it, as a CR LF sent through a
// text-mode stream on Windows comes out as CR CR LF. Folding CR LF once would leave CR LF from CR CR LF,
// which the next reading folds again: the result must be a fixed point, so that what an update stores
// reads back as exactly what it compared. A CR that ends no line stays.
std::string without_crlf(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t cr = text.find('\r', at);
    if (cr == std::string_view::npos) {
      out.append(text, at);
      break;
    }
    out.append(text, at, cr - at);
    const std::size_t run_end = std::min(text.find_first_not_of('\r', cr), text.size());
    if (run_end == text.size() || text[run_end] != '\n') out.append(text, cr, run_end - cr);
    at = run_end;
  }
  return out;
}

bool is_absolute(std::string_view path) {
  if (!path.empty() && (path[0] == '/' || path[0] == '\\')) return true;
  return path.size() > 2 && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
}

// The directory part of a path with either separator, without the separator; empty for a bare name.
std::string_view parent_of(std::string_view path) {
  const std::size_t last = path.find_last_of("/\\");
  return last == std::string_view::npos ? std::string_view() : path.substr(0, last);
}

bool valid_snapshot_name(std::string_view name) {
  if (name.empty() || name[0] == '.') return false;
  for (char c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                       c == '-' || c == '.';
    if (!plain) return false;
  }
  return true;
}

bool updating_snapshots() {
  return suite_settings().update_snapshots;
}

// A pattern the suite registered, with its placeholder; `error` holds the message of one that did
// not compile, with the place it was registered.
struct PatternRedaction {
  std::string placeholder;
  std::optional<Regex> regex;
  std::string error;
};

struct PatternRedactions {
  std::mutex mutex;
  std::vector<PatternRedaction> patterns;
};

PatternRedactions& registered_patterns() {
  static PatternRedactions* const patterns = new PatternRedactions;
  return *patterns;
}

// Each match of `regex` in `text` (leftmost first, never overlapping) replaced by `placeholder`. An
// empty match replaces nothing and the search moves one byte on.
std::string replace_matches(const std::string& text, const Regex& regex, std::string_view placeholder,
                            std::source_location where) {
  std::string out;
  std::size_t start = 0;
  std::size_t copied = 0;
  while (start <= text.size()) {
    const std::optional<RegexMatch> found = search_or_fail(regex, std::string_view(text).substr(start), where);
    if (!found) break;
    const std::size_t begin = start + found->begin;
    const std::size_t end = start + found->end;
    if (end == begin) {
      start = begin + 1;
      continue;
    }
    out.append(text, copied, begin - copied);
    out += placeholder;
    copied = start = end;
  }
  if (copied == 0) return text;
  out.append(text, copied, std::string::npos);
  return out;
}

}  // namespace

// Writes the snapshot whole: the text goes into a new file of a name nobody holds beside the real file
// (through a link, beside its target), which is then renamed over it. Rows of a table that update one
// snapshot at once each replace the file whole, the last one winning; a reader meanwhile sees one text
// or another, never a mix, and a run cut short leaves the old snapshot.
platform::Status write_whole_file(const std::string& path, const std::string& text) {
  std::string target = path;
  if (platform::exists(path)) {
    auto resolved = platform::canonical_path(path);
    if (!resolved) return resolved.error();
    target = std::move(resolved.value());
  }
  constexpr int kAttempts = 16;
  constexpr int kRenameRetries = 10;
  for (int attempt = 0;; ++attempt) {
    const std::string temporary = target + sandbox_name(thread_generator());
    platform::Status written = platform::write_new_file(temporary, text);
    if (written && written->kind == platform::ErrorKind::already_exists && attempt + 1 < kAttempts) continue;
    if (written) return written;
    platform::Status renamed = platform::replace_file(temporary, target);
    // On Windows a rename over the file is refused for a moment while another update renames over it
    // too: try again after a short wait (at most about a quarter of a second in all).
    for (int retry = 1; retry <= kRenameRetries && renamed && renamed->kind == platform::ErrorKind::permission_denied;
         ++retry) {
      std::this_thread::sleep_for(std::chrono::milliseconds(retry * 4));
      renamed = platform::replace_file(temporary, target);
    }
    if (renamed) {
      (void)platform::remove_all(temporary);
      renamed->context += " " + quote_for_message(temporary) + " to " + quote_for_message(target);
    }
    return renamed;
  }
}


Redactions& Redactions::replace(std::string text, std::string placeholder) {
  if (!text.empty()) replacements_.emplace_back(std::move(text), std::move(placeholder));
  return *this;
}

Redactions& Redactions::home(const SandboxHome& home) {
  const std::string& path = home.path();
  if (path.empty()) return *this;
  std::string forward = path;
  std::string backward = path;
  for (char& c : forward) c = c == '\\' ? '/' : c;
  for (char& c : backward) c = c == '/' ? '\\' : c;
  replace(path, "[HOME]");
  if (forward != path) replace(forward, "[HOME]");
  if (backward != path) replace(backward, "[HOME]");
  return *this;
}

bool redact_pattern(std::string placeholder, std::string pattern, std::source_location where) {
  PatternRedaction redaction{std::move(placeholder), std::nullopt, {}};
  RegexError error;
  redaction.regex = Regex::compile(pattern, error);
  if (!redaction.regex) {
    redaction.error = "the redaction " + quote_for_message(redaction.placeholder) + " registered at " +
                      where.file_name() + ":" + decimal(where.line()) + " has a " +
                      regex_error_message(pattern, error);
  }
  PatternRedactions& registered = registered_patterns();
  std::lock_guard lock(registered.mutex);
  registered.patterns.push_back(std::move(redaction));
  return true;
}

void clear_redaction_patterns() {
  PatternRedactions& registered = registered_patterns();
  std::lock_guard lock(registered.mutex);
  registered.patterns.clear();
}

std::string Redactions::apply(std::string_view text, std::source_location where) const {
  std::string out = without_crlf(text);
  std::vector<PatternRedaction> patterns;
  {
    PatternRedactions& registered = registered_patterns();
    std::lock_guard lock(registered.mutex);
    patterns = registered.patterns;
  }
  if (replacements_.empty() && patterns.empty()) return out;
  for (const auto& [from, to] : replacements_) replace_all(out, from, to);
  for (const PatternRedaction& pattern : patterns) {
    if (!pattern.regex) fail(pattern.error, where);
    out = replace_matches(out, *pattern.regex, pattern.placeholder, where);
  }
  // A replacement may bring a CR next to an LF ("\r[ID]\n" with an empty placeholder): fold again,
  // so that the text stays what reading the stored snapshot gives.
  return without_crlf(out);
}

void set_snapshot_directory(std::string directory) {
  SnapshotDirectory& chosen = chosen_directory();
  std::lock_guard lock(chosen.mutex);
  if (directory.empty()) {
    chosen.path.reset();
  } else {
    chosen.path = std::move(directory);
  }
}

std::optional<std::string> snapshot_directory_beside(std::string_view source_file, std::string_view source_dir) {
  std::string directory;
  if (is_absolute(source_file)) {
    directory = std::string(parent_of(source_file));
  } else if (!source_dir.empty()) {
    directory = std::string(source_dir);
    if (!parent_of(source_file).empty()) directory = platform::join_path(directory, parent_of(source_file));
  } else {
    return std::nullopt;
  }
  return platform::join_path(directory, "snapshots");
}

std::string snapshot_path(std::string_view name, std::string_view source_dir, std::source_location where) {
  if (!valid_snapshot_name(name)) {
    fail("snapshot name " + quote_for_message(name) +
             " is not a plain file name: use letters, digits, '_', '-' and '.', not starting with '.'",
         where);
  }
  const std::string file_name = std::string(name) + ".snap";
  {
    SnapshotDirectory& chosen = chosen_directory();
    std::lock_guard lock(chosen.mutex);
    if (chosen.path) return platform::join_path(*chosen.path, file_name);
  }
  const auto directory = snapshot_directory_beside(where.file_name(), source_dir);
  if (!directory) {
    fail("cannot tell where the snapshots of " + std::string(where.file_name()) +
             " are kept: its name is relative; compile it with -DHARNESS_SOURCE_DIR=\"<source root>\" or call "
             "harness::set_snapshot_directory()",
         where);
  }
  return platform::join_path(*directory, file_name);
}

void compare_snapshot(std::string_view text, const std::string& path, const Redactions& redactions, bool update,
                      std::source_location where) {
  note_snapshot_used(path);
  const std::string actual = redactions.apply(text, where);
  const bool exists = platform::exists(path);
  std::optional<std::string> stored;
  if (exists) stored = without_crlf(expect_ok(platform::read_file(path), where));

  if (update) {
    if (stored == actual) return;
    expect_ok(platform::create_dir_all(std::string(parent_of(path))), where);
    expect_ok(write_whole_file(path, actual), where);
    print_err(std::string(exists ? "snapshot updated: " : "snapshot written: ") + path + "\n");
    return;
  }
  if (!stored) {
    fail("snapshot " + path + " does not exist\n  run with UPDATE_SNAPSHOTS=1 to write it from this text:\n  text: " +
             quote_for_message(actual),
         where);
  }
  if (*stored == actual) return;
  fail("the text differs from snapshot " + path + "\n  diff (- snapshot, + text):\n" +
           indented(line_diff(*stored, actual), "    ") + "\n  run with UPDATE_SNAPSHOTS=1 to accept the new text",
       where);
}

void check_snapshot(std::string_view text, std::string_view name, const Redactions& redactions,
                    std::string_view source_dir, std::source_location where) {
  compare_snapshot(text, snapshot_path(name, source_dir, where), redactions, updating_snapshots(), where);
}

}  // namespace harness
