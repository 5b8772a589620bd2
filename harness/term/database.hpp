#pragma once
// Finding the terminal's description: the terminal name, the search of the terminfo directories, and
// the built-in description used under mintty.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "harness/core/env.hpp"
#include "harness/term/terminfo.hpp"
#include "platform/error.hpp"

namespace harness {

// What the database search asks of the file system, so that tests can stand in for it.
struct FileProbes {
  // Whether anything exists at the path.
  std::function<bool(const std::string&)> exists;
  // The whole file.
  std::function<platform::Result<std::string>(const std::string&)> read_file;
  // The profile directory of the process's user, when known (asked only when USERPROFILE is unset).
  std::function<std::optional<std::string>()> profile_dir;
};

// The real file system and user.
FileProbes real_file_probes();

// The environment as the database search reads it: raw values, since TERMINFO and USERPROFILE are paths
// taken unchanged; TERM and TERMINFO_DIRS are checked for UTF-8 where they are used.
EnvLookup raw_process_env();

// The directories to search, in order: TERMINFO when set; else the elements of TERMINFO_DIRS (split at
// ':', an empty element meaning /usr/share/terminfo) when it is set and UTF-8; else the home directory's
// .terminfo (home: USERPROFILE, else the profile directory), /etc/terminfo, /lib/terminfo,
// /usr/share/terminfo and /boot/system/data/terminfo. Whether they exist is not checked here.
std::vector<std::string> terminfo_directories(const EnvLookup& env, const FileProbes& fs);

// The path of the entry for `name`: in the first existing directory that has "<dir>/<c>/<name>" or
// "<dir>/<hex of c>/<name>", c being the name's first character. Fails with a not-found error
// ("terminfo file not found") when none has it or the name is empty.
platform::Result<std::string> find_terminfo_entry(std::string_view name, const EnvLookup& env, const FileProbes& fs);

// The built-in description for mintty: "cygwin", colors 8, sgr0, setaf and setab.
TermInfo mintty_description();

// The description of the terminal named by TERM: the database entry when it is found and reads; the
// mintty description when it is not and MSYSCON is "mintty.exe"; otherwise nothing (also when TERM is
// unset or not UTF-8). Failures are not reported: they only lead to nothing.
std::optional<TermInfo> load_terminal_description(const EnvLookup& env, const FileProbes& fs);

}  // namespace harness
