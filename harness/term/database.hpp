#pragma once
// Finding the terminal's description: the terminal name, the search of the terminfo directories, and
// the built-in description used under mintty.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "harness/core/env_lookup.hpp"
#include "harness/term/terminfo.hpp"
#include "platform/error.hpp"

namespace harness {

// The largest compiled entry (of the extended format; the others are smaller still). A larger file is
// no entry.
inline constexpr std::size_t kMaxTerminfoEntryBytes = 32768;

// What the database search asks of the file system, so that tests can stand in for it.
struct FileProbes {
  // Whether anything exists at the path (asked of the directories).
  std::function<bool(const std::string&)> exists;
  // The file at the path when it is a regular file of at most the given size. Fails with kind
  // not_found when there is no such file (nothing there, or a directory, a FIFO, a device or a larger
  // file), with another kind when there is one but it cannot be read. Must not wait for a writer.
  std::function<platform::Result<std::string>(const std::string&, std::size_t)> read_file;
  // The profile directory of the process's user, when known (asked only when USERPROFILE is unset).
  std::function<std::optional<std::string>()> profile_dir;
};

// The real file system and user.
FileProbes real_file_probes();

// The directories to search, in order: TERMINFO when set; else the elements of TERMINFO_DIRS (split at
// ':', an empty element meaning /usr/share/terminfo) when it is set and UTF-8; else the home directory's
// .terminfo (home: USERPROFILE, else the profile directory), /etc/terminfo, /lib/terminfo,
// /usr/share/terminfo and /boot/system/data/terminfo. Whether they exist is not checked here.
std::vector<std::string> terminfo_directories(const EnvLookup& env, const FileProbes& fs);

// Whether `name` can name an entry: not empty, not starting with '.', and holding no path separator
// ('/' or '\\') and no "..", so that TERM cannot lead the search out of the terminfo directories.
bool is_terminfo_entry_name(std::string_view name);

// An entry file found by the search.
struct TerminfoFile {
  std::string path;
  std::string bytes;
};

// The entry for `name`: in the first existing directory that has a file "<dir>/<c>/<name>" or
// "<dir>/<hex of c>/<name>", c being the name's first character. A file counts only when it is a
// regular file of at most kMaxTerminfoEntryBytes; anything else there is passed over as if missing.
// Fails with a not-found error ("terminfo file not found") when none has it or the name cannot name
// an entry, and with the reading error when the first file found cannot be read.
platform::Result<TerminfoFile> find_terminfo_entry(std::string_view name, const EnvLookup& env, const FileProbes& fs);

// The built-in description for mintty: "cygwin", colors 8, sgr0, setaf and setab.
TermInfo mintty_description();

// The description of the terminal named by TERM: the database entry when it is found and reads; the
// mintty description when it is not and MSYSCON is "mintty.exe"; otherwise nothing (also when TERM is
// unset or not UTF-8). Failures are not reported: they only lead to nothing.
std::optional<TermInfo> load_terminal_description(const EnvLookup& env, const FileProbes& fs);

}  // namespace harness
