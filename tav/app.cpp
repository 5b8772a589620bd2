#include "tav/app.hpp"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "tav/alarm.hpp"
#include "tav/json.hpp"
#include "tav/request.hpp"

namespace tav {

namespace {

namespace fs = std::filesystem;

constexpr int kExitFailed = 1;
constexpr int kExitInvalid = 2;

const char* const kAlarmFileName = "alarms.jsonl";

RunOutcome invalid(const std::string& reason) {
  return RunOutcome{kExitInvalid, "", "NEW-ALARM-INVALID: " + reason + "\n"};
}

RunOutcome failed(const std::string& reason) {
  return RunOutcome{kExitFailed, "", "NEW-ALARM-FAILED: " + reason + "\n"};
}

// The system's text for the errno left by a failed stream operation; the streams themselves do not
// say why they failed.
std::string errno_text(int saved_errno) {
  if (saved_errno == 0) return "unknown error";
  return std::generic_category().message(saved_errno);
}

// Reads `in` to its end into `bytes`; false when the stream reports a read error.
bool read_all(std::istream& in, std::string& bytes) {
  // On the heap: the main thread's stack is whatever the caller's ulimit -s left it, 64 KiB or less.
  std::string buffer(std::size_t{1} << 16, '\0');
  while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
    bytes.append(buffer.data(), static_cast<std::size_t>(in.gcount()));
  }
  return !in.bad();
}

// Paths come from the arguments and the environment as UTF-8 on every platform. Made through char8_t,
// the path keeps every character on Windows too, where a plain string is read in the ANSI code page.
fs::path path_from_utf8(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }

std::string utf8_of(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

Result<std::string> read_message_file(const std::string& path) {
  const fs::path file = path_from_utf8(path);
  std::error_code ec;
  const fs::file_status status = fs::status(file, ec);
  if (ec) return Problem{"cannot read message file " + path + ": " + ec.message()};
  if (fs::is_directory(status)) return Problem{"cannot read message file " + path + ": is a directory"};

  errno = 0;
  std::ifstream in(file, std::ios::binary);
  if (!in) return Problem{"cannot read message file " + path + ": " + errno_text(errno)};
  std::string bytes;
  if (!read_all(in, bytes)) return Problem{"cannot read message file " + path + ": " + errno_text(errno)};
  return bytes;
}

Result<std::string> read_body(const NewAlarmRequest& request, std::istream& input) {
  switch (request.body_source) {
    case BodySource::positional: return request.body;
    case BodySource::message_file: return read_message_file(request.message_file);
    case BodySource::standard_input: break;
  }
  std::string bytes;
  if (!read_all(input, bytes)) return Problem{"cannot read standard input"};
  return bytes;
}

// Appends `line` to the alarm file under `home`, creating `home` first when it is missing. The
// line goes out in one write so that concurrent appends by other processes do not interleave.
std::optional<std::string> append_alarm(const fs::path& home, const std::string& line) {
  std::error_code ec;
  fs::create_directories(home, ec);
  if (ec) return "cannot create " + utf8_of(home) + ": " + ec.message();
  const fs::path file = home / kAlarmFileName;
  errno = 0;
  std::ofstream out(file, std::ios::binary | std::ios::app);
  if (!out) return "cannot write " + utf8_of(file) + ": " + errno_text(errno);
  out.write(line.data(), static_cast<std::streamsize>(line.size()));
  out.flush();
  if (!out) return "cannot write " + utf8_of(file) + ": " + errno_text(errno);
  out.close();
  if (out.fail()) return "cannot write " + utf8_of(file) + ": " + errno_text(errno);
  return std::nullopt;
}

RunOutcome run_new_alarm(const std::vector<std::string>& args, Context& context) {
  auto parsed = parse_new_alarm(args);
  if (!parsed) return invalid(parsed.reason());
  const NewAlarmRequest& request = parsed.value();
  if (request.help) return RunOutcome{0, usage_text(), ""};

  auto body = read_body(request, context.input);
  if (!body) return invalid(body.reason());
  if (is_blank(body.value())) return invalid("the body is empty");

  if (!context.spt_home) return invalid("SPT_HOME is not set; it names the directory that holds the alarms");
  if (context.spt_home->empty()) return invalid("SPT_HOME is empty; it must name the directory that holds the alarms");

  auto id = context.new_id();
  if (!id) return failed("cannot make an alarm id: " + id.reason());

  Alarm alarm;
  alarm.id = id.value();
  alarm.agent_id = request.agent_id;
  alarm.created = std::chrono::floor<std::chrono::seconds>(context.now);
  alarm.due = alarm.created + request.lead;
  alarm.body = std::move(body.value());

  if (auto problem = append_alarm(path_from_utf8(*context.spt_home), alarm_json_line(alarm))) {
    return failed(*problem);
  }
  return RunOutcome{0, "", "NEW-ALARM-SCHEDULED " + alarm.id + " due " + format_utc(alarm.due) + "\n"};
}

}  // namespace

std::string usage_text() {
  return "Usage: tav new-alarm <agent-id> <when> [--message-file PATH] [--] [BODY...]\n"
         "\n"
         "Schedules a reminder for an agent by appending it to $SPT_HOME/alarms.jsonl.\n"
         "\n"
         "Arguments:\n"
         "  <agent-id>           1 to 64 characters of A-Z, a-z, 0-9, '_' and '-'\n"
         "  <when>               +<N>m, +<N>h or +<N>d: minutes, hours or days from now,\n"
         "                       at most 10 years ahead\n"
         "  BODY...              the reminder text; its words are joined by single spaces\n"
         "\n"
         "Options:\n"
         "  --message-file PATH  read the body from the file PATH\n"
         "  --                   end of options; every later argument is body\n"
         "  -h, --help           show this help\n"
         "\n"
         "The body comes from the BODY words, else from the message file, else from standard\n"
         "input; BODY words and --message-file cannot be combined. A body of only white space is\n"
         "refused. A BODY that a POSIX-path translator has rewritten into a Windows path\n"
         "(\"C:/Program Files/Git/...\") is refused too: pass such a body on standard input or\n"
         "with --message-file.\n"
         "\n"
         "Exit status: 0 scheduled, 1 the alarm could not be stored, 2 invalid request.\n";
}

RunOutcome run(const std::vector<std::string>& args, Context& context) {
  if (args.empty()) return RunOutcome{kExitInvalid, "", "tav: no command given\n" + usage_text()};
  const std::string& command = args[0];
  if (command == "--help" || command == "-h") return RunOutcome{0, usage_text(), ""};
  if (command == "new-alarm") {
    return run_new_alarm(std::vector<std::string>(args.begin() + 1, args.end()), context);
  }
  return RunOutcome{kExitInvalid, "", "tav: unknown command " + json_quoted(command) + "\n" + usage_text()};
}

}  // namespace tav
