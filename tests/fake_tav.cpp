// A stand-in for the CLI under test with a behaviour chosen by the environment, for end-to-end tests.
//
//   FAKE_TAV_RECORD=PATH   first write what this run received to PATH (see record() below)
//   FAKE_TAV_LITTER=1      leave a file in $SPT_HOME/litter/ (the sandbox removal must take it)
//   FAKE_TAV_DEEP=N        leave a chain of N nested directories in $HOME/deep (deeper than any path
//                          the system accepts when N is in the thousands), with a file at the bottom
//   FAKE_TAV_PID_DIR=DIR   first of all leave an empty file DIR/pid-<this process's id>
//   FAKE_TAV_AWAIT_PIDS=N  then wait until DIR holds N such files (at most a minute)
//   FAKE_TAV_SIGNAL_PARENT=SIG
//                          then, in the first of the processes sharing DIR to get there, send the
//                          signal SIG (a number) to the parent (POSIX)
//   FAKE_TAV_SIGNAL_PID=PID   the process that FAKE_TAV_SIGNAL_PARENT signals instead of the parent
//   FAKE_TAV_SIGNAL_GROUP=1   signal that process's whole process group instead (POSIX)
//   FAKE_TAV_SIGNAL_CLIS=1    signal, right after it, every process whose pid file is in DIR, this
//                             one last (as a signal to a group the CLIs share would)
//   FAKE_TAV_SIGNAL_TWICE=1   signal it once more 2 ms later
//   FAKE_TAV_INTERRUPT_CONSOLE=1
//                          ignore Ctrl-C from the start and, in that first process, press Ctrl-C on
//                          the console shared with the parent (Windows)
//   FAKE_TAV_ABORT=1       die by abort() after recording
//   FAKE_TAV_SLEEP_UNLESS_ARG=TEXT
//                          sleep first, unless one of the arguments equals TEXT:
//                          FAKE_TAV_SLEEP_SECONDS (default 3) seconds; with FAKE_TAV_PID_DIR, leave an
//                          empty file DIR/slept-<this process's id> after the whole sleep
//   FAKE_TAV_LATE_LITTER=1 after that sleep, create $SPT_HOME/late, the home's path included: what a
//                          CLI that outlived its case would do to a home already removed
//   FAKE_TAV_EXIT=N, FAKE_TAV_STDOUT=TEXT, FAKE_TAV_STDERR=TEXT
//                          when any is set: write the texts (%XX stands for the byte 0xXX), exit N
//                          (default 0), and never read standard input
//   otherwise              honour the new-alarm contract: exit 0 with NEW-ALARM-SCHEDULED on standard
//                          error, or exit 2 with NEW-ALARM-INVALID (and MSYS-mangled for a body that
//                          looks like a translated path)
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "platform/pid.hpp"

namespace {

std::string env_or_empty(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

bool env_set(const char* name) { return std::getenv(name) != nullptr; }

// Standard input, read to its end on first use.
const std::string& read_all_stdin() {
  static std::string bytes;
  static bool read = false;
  if (read) return bytes;
  read = true;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) bytes.append(buffer, n);
  return bytes;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// "%41" -> "A"; anything else is copied.
std::string unescape(const std::string& text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      bytes += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      bytes += text[i];
    }
  }
  return bytes;
}

void write_stream(std::FILE* stream, const std::string& bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stream);
  std::fflush(stream);
}

// One entry per line pair: "<key> <byte count>\n<bytes>\n".
void put(std::string& record, const std::string& key, const std::string& value) {
  record += key + " " + std::to_string(value.size()) + "\n" + value + "\n";
}

void record(const std::string& path, const std::vector<std::string>& args, const std::string& input) {
  std::string out;
  for (const std::string& arg : args) put(out, "arg", arg);
  put(out, "stdin", input);
  for (const char* name : {"HOME", "USERPROFILE", "SPT_HOME"}) put(out, name, env_or_empty(name));
  const std::filesystem::path home = env_or_empty("HOME");
  put(out, "settings", read_file(home / ".claude" / "settings.json"));
  put(out, "live_ids", read_file(home / ".claude" / "LIVE_AGENT_IDS.json"));
  std::error_code error;
  const bool spt_empty = std::filesystem::is_directory(home / "spt", error) &&
                         std::filesystem::is_empty(home / "spt", error);
  put(out, "spt_empty", spt_empty ? "yes" : "no");
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == "--message-file") put(out, "message_file", read_file(args[i + 1]));
  }
  std::ofstream(path, std::ios::binary) << out;
}

std::vector<std::uint64_t> pids_in(const std::filesystem::path& dir) {
  std::vector<std::uint64_t> pids;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("pid-", 0) == 0) pids.push_back(std::stoull(name.substr(4)));
  }
  return pids;
}

std::size_t count_pid_files(const std::filesystem::path& dir) { return pids_in(dir).size(); }

// The name the shell's kill takes for the signals the tests send.
std::string signal_abbrev(int signal) {
  switch (signal) {
    case 1:
      return "HUP";
    case 2:
      return "INT";
    case 15:
      return "TERM";
    default:
      return std::to_string(signal);
  }
}

void signal_once(std::uint64_t target, const std::string& signal, const std::filesystem::path& dir) {
  if (env_set("FAKE_TAV_SIGNAL_GROUP")) {
    // The shell's kill takes a group; the program has no call of its own for that.
    (void)std::system(("kill -s " + signal_abbrev(std::stoi(signal)) + " -- -" + std::to_string(target)).c_str());
  } else {
    (void)platform::send_signal(target, std::stoi(signal));
  }
  if (!env_set("FAKE_TAV_SIGNAL_CLIS")) return;
  const std::uint64_t self = platform::current_process_id();
  for (std::uint64_t pid : pids_in(dir)) {
    if (pid != self) (void)platform::send_signal(pid, std::stoi(signal));
  }
  (void)platform::send_signal(self, std::stoi(signal));
}

void signal_the_parent(const std::filesystem::path& dir) {
  const std::string signal = env_or_empty("FAKE_TAV_SIGNAL_PARENT");
  std::optional<std::uint64_t> target = platform::parent_process_id();
  if (env_set("FAKE_TAV_SIGNAL_PID")) target = std::stoull(env_or_empty("FAKE_TAV_SIGNAL_PID"));
  if (!target) return;
  signal_once(*target, signal, dir);
  if (env_set("FAKE_TAV_SIGNAL_TWICE")) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    signal_once(*target, signal, dir);
  }
}

// The pid file, the wait for the others, the signal: the handshake of the tests that stop a run while
// its children are known to be running.
void meet_the_others() {
  const bool interrupts = env_set("FAKE_TAV_INTERRUPT_CONSOLE");
  // Before the pid file shows this process to the others: the Ctrl-C that one of them presses once
  // all are there must end none of them, since ending them is the parent's work.
  if (interrupts) (void)platform::ignore_console_interrupts(true);
  const std::filesystem::path dir = env_or_empty("FAKE_TAV_PID_DIR");
  const std::string name = "pid-" + std::to_string(platform::current_process_id());
  // Written under another name and renamed, so that a counting process never sees a half-made file.
  std::ofstream(dir / ("." + name)) << "";
  std::filesystem::rename(dir / ("." + name), dir / name);
  if (env_set("FAKE_TAV_AWAIT_PIDS")) {
    const std::size_t wanted = std::stoul(env_or_empty("FAKE_TAV_AWAIT_PIDS"));
    // A minute by the clock, however long each look at the directory takes on a loaded machine.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (count_pid_files(dir) < wanted && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  // Creating a directory succeeds for exactly one process.
  const bool signals = env_set("FAKE_TAV_SIGNAL_PARENT");
  if ((signals || interrupts) && std::filesystem::create_directory(dir / "signalled")) {
    if (signals) signal_the_parent(dir);
    if (interrupts) (void)platform::interrupt_console();
  }
}

bool looks_mangled(const std::string& body) {
  return body.size() >= 3 && std::isalpha(static_cast<unsigned char>(body[0])) && body[1] == ':' &&
         body[2] == '/';
}

int honour_contract(const std::vector<std::string>& args) {
  if (args.size() < 3 || args[0] != "new-alarm" || args[1] != "test-id" || args[2] != "+1h") {
    write_stream(stderr, "NEW-ALARM-INVALID: unexpected arguments\n");
    return 2;
  }
  std::string body;
  bool have_body = false;
  for (std::size_t i = 3; i < args.size(); ++i) {
    if (args[i] == "--message-file" && i + 1 < args.size()) {
      body = read_file(args[++i]);
      have_body = true;
    } else if (args[i] == "--") {
      for (++i; i < args.size(); ++i) body += (body.empty() ? "" : " ") + args[i];
      have_body = true;
    }
  }
  if (!have_body) body = read_all_stdin();
  if (looks_mangled(body)) {
    write_stream(stderr, "NEW-ALARM-INVALID: body looks MSYS-mangled: " + body + "\n");
    return 2;
  }
  if (body.empty()) {
    write_stream(stderr, "NEW-ALARM-INVALID: empty body\n");
    return 2;
  }
  write_stream(stderr, "NEW-ALARM-SCHEDULED id=1\n");
  return 0;
}

// A chain of `depth` directories under $HOME/deep, with a file at the bottom.
void leave_deep_chain(int depth) {
  const std::filesystem::path home = env_or_empty("HOME");
#ifdef _WIN32
  // The current directory of a Windows process cannot be longer than MAX_PATH (260 characters):
  // SetCurrentDirectory refuses it, and wine accepts it but overruns its buffer and corrupts the heap.
  // So each level is made by its whole path, in the \\?\ form that the file functions take up to
  // 32767 characters.
  std::filesystem::path dir = L"\\\\?\\" + std::filesystem::absolute(home).make_preferred().native();
  dir /= "deep";
  std::filesystem::create_directory(dir);
  for (int i = 0; i < depth; ++i) {
    dir /= "d";
    std::filesystem::create_directory(dir);
  }
  std::ofstream(dir / "bottom.txt") << "at the bottom\n";
#else
  // Each level is made relative to the one above, by changing into it, so the chain is not limited by
  // the length of a path.
  const std::filesystem::path start = std::filesystem::current_path();
  std::filesystem::current_path(home);
  std::filesystem::create_directory("deep");
  std::filesystem::current_path("deep");
  for (int i = 0; i < depth; ++i) {
    std::filesystem::create_directory("d");
    std::filesystem::current_path("d");
  }
  std::ofstream("bottom.txt") << "at the bottom\n";
  std::filesystem::current_path(start);
#endif
}

}  // namespace

// The tests end this program on purpose at any moment, also while it exits. Built with the leak
// checker, it could be ended in the middle of its exit-time scan, which then leaves a half-written
// report behind for a fault that is not there; what a fake CLI leaks does not matter, so the scan is
// off. (The hook is the leak checker's own; without the checker nothing calls it.)
extern "C" int __lsan_is_turned_off() { return 1; }

int main(int argc, char** argv) {
#ifdef _WIN32
  // In text mode the C runtime would turn LF into CR LF on output and stop input at Ctrl-Z; the
  // checks compare exact bytes.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (env_set("FAKE_TAV_PID_DIR")) meet_the_others();
  const bool scripted = env_set("FAKE_TAV_EXIT") || env_set("FAKE_TAV_STDOUT") || env_set("FAKE_TAV_STDERR");

  if (env_set("FAKE_TAV_RECORD")) {
    // Reading to the end also shows that the input is closed: a never-closed input would hang here.
    const std::string input = read_all_stdin();
    record(env_or_empty("FAKE_TAV_RECORD"), args, input);
  }
  if (env_set("FAKE_TAV_LITTER")) {
    const std::filesystem::path dir = std::filesystem::path(env_or_empty("SPT_HOME")) / "litter";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "left-behind.txt") << "the sandbox removal takes this too\n";
  }
  if (env_set("FAKE_TAV_DEEP")) leave_deep_chain(std::atoi(env_or_empty("FAKE_TAV_DEEP").c_str()));
  if (env_set("FAKE_TAV_ABORT")) std::abort();
  if (env_set("FAKE_TAV_SLEEP_UNLESS_ARG") &&
      std::find(args.begin(), args.end(), env_or_empty("FAKE_TAV_SLEEP_UNLESS_ARG")) == args.end()) {
    const int seconds =
        env_set("FAKE_TAV_SLEEP_SECONDS") ? std::atoi(env_or_empty("FAKE_TAV_SLEEP_SECONDS").c_str()) : 3;
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    // Shows that no one ended this process early, even to those who look only after its end.
    if (env_set("FAKE_TAV_PID_DIR")) {
      std::ofstream(std::filesystem::path(env_or_empty("FAKE_TAV_PID_DIR")) /
                    ("slept-" + std::to_string(platform::current_process_id())))
          << "";
    }
    if (env_set("FAKE_TAV_LATE_LITTER")) {
      std::error_code error;
      std::filesystem::create_directories(std::filesystem::path(env_or_empty("SPT_HOME")) / "late", error);
    }
  }
  if (!scripted) return honour_contract(args);

  write_stream(stdout, unescape(env_or_empty("FAKE_TAV_STDOUT")));
  write_stream(stderr, unescape(env_or_empty("FAKE_TAV_STDERR")));
  return env_set("FAKE_TAV_EXIT") ? std::atoi(env_or_empty("FAKE_TAV_EXIT").c_str()) : 0;
}
