/*
 * Turns command-line words into a checked request without reading a file or stream.
 * parse_new_alarm first separates options from positional words, then checks the agent id, the
 * time and the body in that order, so the first failing check supplies the reported reason.
 * Failures travel back as a Problem inside the Result, with the user's own text quoted by
 * json_quoted. For a body from a file or standard input, just the source is recorded.
 */
#include "tav/request.hpp"

#include <charconv>
#include <cstdint>
#include <optional>

#include "tav/json.hpp"

namespace tav {

namespace {

constexpr std::size_t kMaxAgentIdLength = 64;

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

Problem bad_when(std::string_view text, std::string_view why) {
  return Problem{"invalid <when> " + json_quoted(text) + ": " + std::string(why)};
}

std::string join_words(const std::vector<std::string>& words, std::size_t first) {
  std::string out;
  for (std::size_t i = first; i < words.size(); ++i) {
    // The space depends on position and not on content, so an empty word still gets one: "a", "",
    // "b" becomes "a", two spaces, "b".
    if (i > first) out += ' ';
    out += words[i];
  }
  return out;
}

}  // namespace

Result<std::chrono::seconds> parse_when(std::string_view text) {
  constexpr std::string_view kForms = "expected +<N>m, +<N>h or +<N>d with N a positive whole number";
  // Three characters are the least that hold the sign, one digit and the unit, so digits below is
  // never empty.
  if (text.size() < 3 || text.front() != '+') return bad_when(text, kForms);

  std::int64_t unit_seconds = 0;
  switch (text.back()) {
    case 'm': unit_seconds = 60; break;
    case 'h': unit_seconds = 60 * 60; break;
    case 'd': unit_seconds = 24 * 60 * 60; break;
    default: return bad_when(text, kForms);
  }

  // from_chars alone would accept a leading '-', so every character is checked first.
  const std::string_view digits = text.substr(1, text.size() - 2);
  for (char c : digits) {
    if (!is_ascii_digit(c)) return bad_when(text, kForms);
  }
  std::uint64_t count = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), count);
  // Dividing the limit, rather than multiplying the count, keeps the comparison free of overflow.
  // For 'd' it is 315619200 / 86400 = 3653, so +3653d passes and +3654d fails.
  const std::uint64_t max_count = static_cast<std::uint64_t>(kMaxLead.count() / unit_seconds);
  // A number too big for 64 bits leaves count at 0, so it has to be caught here, before the zero
  // check would report it as not positive.
  if (ec == std::errc::result_out_of_range || (ec == std::errc() && count > max_count)) {
    return bad_when(text, "more than 10 years ahead");
  }
  if (ec != std::errc() || end != digits.data() + digits.size()) return bad_when(text, kForms);
  if (count == 0) return bad_when(text, "the count must be positive");
  return std::chrono::seconds(static_cast<std::int64_t>(count) * unit_seconds);
}

bool is_valid_agent_id(std::string_view id) {
  if (id.empty() || id.size() > kMaxAgentIdLength) return false;
  for (char c : id) {
    if (!is_ascii_letter(c) && !is_ascii_digit(c) && c != '_' && c != '-') return false;
  }
  return true;
}

bool is_msys_mangled(std::string_view body) {
  return body.size() >= 3 && is_ascii_letter(body[0]) && body[1] == ':' && body[2] == '/';
}

bool is_blank(std::string_view text) {
  return text.find_first_not_of(" \t\n\r\v\f") == std::string_view::npos;
}

Result<NewAlarmRequest> parse_new_alarm(const std::vector<std::string>& args) {
  NewAlarmRequest request;
  std::vector<std::string> positional;
  std::optional<std::string> message_file;
  bool options_done = false;

  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_done) {
      positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_done = true;
      continue;
    }
    // A lone "-" is an ordinary word, as is anything not starting with '-' ("+1h" included).
    if (arg.size() < 2 || arg[0] != '-') {
      positional.push_back(arg);
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      // Returning at once skips the checks on positional words and on later options; an option
      // error further left has already been returned.
      request.help = true;
      return request;
    }
    if (arg != "--message-file") return Problem{"unknown option " + json_quoted(arg)};
    // The next word is taken as the path whatever it looks like, "-" included; just an absent or
    // empty one is refused.
    if (i + 1 >= args.size() || args[i + 1].empty()) return Problem{"--message-file needs a path"};
    if (message_file) return Problem{"--message-file given more than once"};
    message_file = args[++i];
  }

  if (positional.empty()) return Problem{"missing <agent-id>"};
  if (positional.size() < 2) return Problem{"missing <when>"};

  request.agent_id = positional[0];
  if (!is_valid_agent_id(request.agent_id)) {
    return Problem{"invalid agent id " + json_quoted(request.agent_id) +
                   ": expected 1 to 64 characters of A-Z, a-z, 0-9, '_' and '-'"};
  }
  auto lead = parse_when(positional[1]);
  if (!lead) return Problem{lead.reason()};
  request.lead = lead.value();

  if (positional.size() > 2) {
    if (message_file) {
      return Problem{"a positional body and --message-file cannot be used together; give one of them"};
    }
    request.body_source = BodySource::positional;
    request.body = join_words(positional, 2);
    // Only positional bodies are tested for mangling, because "C:/x" is a perfectly good value for
    // --message-file.
    if (is_msys_mangled(request.body)) {
      return Problem{"body looks MSYS-mangled (" + json_quoted(request.body) +
                     "): a leading '/' was rewritten to a Windows path; pass the body on stdin or "
                     "with --message-file"};
    }
  } else if (message_file) {
    request.body_source = BodySource::message_file;
    request.message_file = *message_file;
  } else {
    request.body_source = BodySource::standard_input;
  }
  return request;
}

}  // namespace tav
