#include "harness/term/database.hpp"

#include <cstdint>

#include "harness/text/utf8.hpp"
#include "platform/fs.hpp"
#include "platform/home.hpp"

namespace harness {
namespace {

constexpr std::string_view kDefaultDirectory = "/usr/share/terminfo";

// The first character of valid UTF-8 `name` (its bytes) and its code point.
std::string_view first_character(std::string_view name, std::uint32_t& code) {
  // `name` must not be empty; find_terminfo_entry makes sure of that with is_terminfo_entry_name
  // before calling.
  const auto lead = static_cast<unsigned char>(name[0]);
  std::size_t length = 1;
  code = lead;
  // The lead byte gives the length, and the mask drops its length bits. For C3 A9, C3 leaves 3,
  // and adding the six low bits of A9 gives (3 << 6) | 0x29 = 0xE9.
  if (lead >= 0xF0) {
    length = 4;
    code = lead & 0x07u;
  } else if (lead >= 0xE0) {
    length = 3;
    code = lead & 0x0Fu;
  } else if (lead >= 0xC0) {
    length = 2;
    code = lead & 0x1Fu;
  }
  for (std::size_t i = 1; i < length && i < name.size(); ++i) {
    code = (code << 6) | (static_cast<unsigned char>(name[i]) & 0x3Fu);
  }
  return name.substr(0, length);
}

std::string lower_hex(std::uint32_t code) {
  std::string digits;
  // Digits come out lowest first and go in at the front: 120 gives 8, then 7, so "78". Testing at
  // the end makes code 0 yield "0" rather than an empty string.
  do {
    digits.insert(digits.begin(), "0123456789abcdef"[code % 16]);
    code /= 16;
  } while (code != 0);
  return digits;
}

}  // namespace

FileProbes real_file_probes() {
  FileProbes fs;
  fs.exists = [](const std::string& path) { return platform::exists(path); };
  fs.read_file = [](const std::string& path, std::size_t limit) -> platform::Result<std::string> {
    auto bytes = platform::read_regular_file(path, limit);
    // Something other than a regular file, or a larger one, is no entry: the search goes on.
    if (!bytes && (bytes.error().kind == platform::ErrorKind::invalid_input ||
                   bytes.error().kind == platform::ErrorKind::invalid_data)) {
      return platform::Error::custom(platform::ErrorKind::not_found, bytes.error().message, bytes.error().context);
    }
    return bytes;
  };
  fs.profile_dir = [] { return platform::user_profile_dir(); };
  return fs;
}

std::vector<std::string> terminfo_directories(const EnvLookup& env, const FileProbes& fs) {
  std::vector<std::string> dirs;
  if (auto terminfo = env("TERMINFO")) dirs.push_back(*terminfo);

  auto list = env("TERMINFO_DIRS");
  // A list that is not UTF-8 counts as unset, and the default directories are used. TERMINFO has
  // no such check.
  if (list && is_valid_utf8(*list)) {
    std::string_view rest = *list;
    // Each colon ends an element, so a trailing colon adds an empty last one: "/a::/b:" gives four
    // elements, and an empty list gives one.
    for (;;) {
      const std::size_t colon = rest.find(':');
      const std::string_view element = rest.substr(0, colon);
      dirs.emplace_back(element.empty() ? kDefaultDirectory : element);
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
    // The list replaces the home and fixed directories; only TERMINFO stays in front of it.
    return dirs;
  }

  std::optional<std::string> home = env("USERPROFILE");
  if (!home) home = fs.profile_dir();
  if (home) dirs.push_back(platform::join_path(*home, ".terminfo"));
  for (const char* dir : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo", "/boot/system/data/terminfo"}) {
    dirs.emplace_back(dir);
  }
  return dirs;
}

bool is_terminfo_entry_name(std::string_view name) {
  return !name.empty() && name.front() != '.' && name.find_first_of("/\\") == std::string_view::npos &&
         name.find("..") == std::string_view::npos;
}

platform::Result<TerminfoFile> find_terminfo_entry(std::string_view name, const EnvLookup& env, const FileProbes& fs) {
  if (is_terminfo_entry_name(name)) {
    std::uint32_t code = 0;
    const std::string first(first_character(name, code));
    const std::string hex = lower_hex(code);
    for (const auto& dir : terminfo_directories(env, fs)) {
      if (!fs.exists(dir)) continue;
      // Both spellings are tried in one directory before the next directory, so a hex match in an
      // earlier directory beats a letter match in a later one.
      for (const std::string* sub : {&first, &hex}) {
        std::string path = platform::join_path(platform::join_path(dir, *sub), name);
        auto bytes = fs.read_file(path, kMaxTerminfoEntryBytes);
        if (bytes) return TerminfoFile{std::move(path), std::move(bytes.value())};
        // Only a missing file lets the search continue. Any other error ends it, so an entry that
        // is there but unreadable is not replaced by one further on.
        if (bytes.error().kind != platform::ErrorKind::not_found) return bytes.error();
      }
    }
  }
  return platform::Error::custom(platform::ErrorKind::not_found, "terminfo file not found", std::string(name));
}

TermInfo mintty_description() {
  TermInfo info;
  info.names.emplace_back("cygwin");
  info.numbers.emplace("colors", 8);
  info.strings.emplace("sgr0", "\x1b[0m");
  info.strings.emplace("setaf", "\x1b[3%p1%dm");
  info.strings.emplace("setab", "\x1b[4%p1%dm");
  return info;
}

std::optional<TermInfo> load_terminal_description(const EnvLookup& env, const FileProbes& fs) {
  auto name = env("TERM");
  // first_character decodes the name as UTF-8 without checking it, so the check has to come before
  // the search.
  if (!name || !is_valid_utf8(*name)) return std::nullopt;
  if (auto entry = find_terminfo_entry(*name, env, fs)) {
    // An entry that does not parse is dropped here and handled like a missing one.
    if (auto info = parse_terminfo(entry.value().bytes)) return std::move(info.value());
  }
  // The comparison is exact, case included, and an unset MSYSCON is unequal to the string.
  if (env("MSYSCON") == std::optional<std::string>("mintty.exe")) return mintty_description();
  return std::nullopt;
}

}  // namespace harness
