#pragma once
// Parsing of `tav new-alarm` arguments into a request, with every check that needs no I/O.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "tav/result.hpp"

namespace tav {

// Furthest ahead an alarm may be set: ten years, leap days included.
inline constexpr std::chrono::seconds kMaxLead{3653LL * 24 * 60 * 60};

// Where the body of a new alarm comes from, in order of precedence.
enum class BodySource { positional, message_file, standard_input };

// A syntactically valid `new-alarm` request. The body is known only for positional bodies; the
// other sources are read later.
struct NewAlarmRequest {
  bool help = false;               // --help / -h was given; nothing else is meaningful then
  std::string agent_id;
  std::chrono::seconds lead{0};    // from now until the alarm is due
  BodySource body_source = BodySource::standard_input;
  std::string body;                // positional words joined by single spaces
  std::string message_file;        // path given to --message-file
};

// Parses the arguments that follow "new-alarm". Fails on a missing or invalid agent id or
// <when>, an unknown option, a missing or repeated --message-file, positional words together with
// --message-file, and a positional body that a POSIX-path translator has mangled. Emptiness of the
// body is not checked here: for the other sources it is only known once the body is read.
Result<NewAlarmRequest> parse_new_alarm(const std::vector<std::string>& args);

// Parses a relative time "+<N>m", "+<N>h" or "+<N>d" (N a positive decimal integer, at most
// `kMaxLead` in total). Anything else fails with a reason naming the text.
Result<std::chrono::seconds> parse_when(std::string_view text);

// Whether `id` is 1 to 64 characters of A-Z, a-z, 0-9, '_' and '-'.
bool is_valid_agent_id(std::string_view id);

// Whether `body` starts with an ASCII drive letter followed by ":/", the shape that an MSYS-style
// path translator gives an argument which started with '/'.
bool is_msys_mangled(std::string_view body);

// Whether `text` is empty or holds only spaces, tabs, line feeds, carriage returns, vertical tabs
// and form feeds.
bool is_blank(std::string_view text);

}  // namespace tav
