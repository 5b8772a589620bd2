// A child program for the command-runner tests; its first argument picks what it does:
//   argv ARG...       writes each ARG followed by a NUL to standard output
//   echo              copies standard input to standard output
//   exit N            exits with status N
//   flood MIB         writes MIB mebibytes of 'o' to standard output and of 'e' to standard error,
//                     alternating in blocks so that both pipes fill up
//   noread            exits at once without touching standard input
//   errfirst MIB      writes MIB mebibytes of 'e' to standard error, then copies standard input to
//                     standard output
//   closeout MIB      writes "early" to standard output and closes it, then writes MIB mebibytes of
//                     'e' to standard error
//   signal            ends itself with SIGTERM
//   env NAME...       writes "NAME=value" or "NAME unset" and a line feed per NAME
//   sigpipe           writes "default" or "ignored": how SIGPIPE was left to it
//   blocked           writes the names of SIGINT, SIGTERM and SIGHUP that it got blocked, each
//                     followed by a space (POSIX)
//   sleep SECONDS     sleeps, then exits 0
//   tree keep|detach|escape SECONDS
//                     starts itself as a grandchild that sleeps SECONDS, writes the grandchild's
//                     process id and a line feed, and exits 0 at once; with keep the grandchild
//                     holds our standard streams, with detach it has none, with escape it holds
//                     them and tries to leave our tree (POSIX: a session of its own; Windows: away
//                     from our job), then writes "left" or "stayed" and a line feed
//   lend PID SECONDS  Windows: gives process PID a copy of our standard output handle, writes
//                     "lent" and a line feed, then sleeps
//   group             writes whether it leads a process group of its own ("leader" or "member",
//                     POSIX)
//   cwd               writes its working directory
//   prompt            writes "terminal" when its standard streams are a terminal that is also its
//                     controlling one, else "pipes", and a line feed; then "name? ", reads a line and
//                     writes "hello NAME" and a line feed to standard output and "bye" and a line
//                     feed to standard error, exit 0; at the end of its input "no name" and exit 3
//   size              writes its terminal's size as "COLUMNSxROWS" and a line feed, or "none"
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <unistd.h>

extern char** environ;
#endif
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After <windows.h>, which it needs.
#include <shellapi.h>
#endif

namespace {

void put(std::FILE* stream, const std::string& bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stream);
}

int flood(long mebibytes) {
  const std::string out_block(64 * 1024, 'o');
  const std::string err_block(64 * 1024, 'e');
  for (long i = 0; i < mebibytes * 16; ++i) {
    put(stdout, out_block);
    std::fflush(stdout);
    put(stderr, err_block);
    std::fflush(stderr);
  }
  return 0;
}

int copy_input() {
  std::vector<char> buffer(65536);
  std::size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), stdin)) > 0) {
    std::fwrite(buffer.data(), 1, n, stdout);
  }
  return 0;
}

#ifdef _WIN32
// The arguments as UTF-8 from the wide command line: the narrow argv of main holds them in the ANSI
// code page, which cannot show whether every character arrived.
std::vector<std::string> utf8_args() {
  std::vector<std::string> args;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  for (int i = 0; wide != nullptr && i < count; ++i) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    std::string arg(size > 0 ? static_cast<std::size_t>(size) : 1, '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, arg.data(), size, nullptr, nullptr);
    arg.pop_back();
    args.push_back(arg);
  }
  LocalFree(wide);
  return args;
}
#endif

// Starts `self sleep SECONDS` without waiting for it; its process id, or 0 when it did not start.
// With `leave_tree`, it is started out of our tree if the system allows it (`left` says whether).
unsigned long start_sleeper(const char* self, const char* seconds, bool keep_streams, bool leave_tree, bool& left) {
  left = false;
#ifdef _WIN32
  (void)self;
  wchar_t path[32768];
  GetModuleFileNameW(nullptr, path, 32768);
  std::wstring line = L"\"" + std::wstring(path) + L"\" sleep ";
  for (const char* c = seconds; *c != '\0'; ++c) line += static_cast<wchar_t>(*c);
  // Our standard handles, or the null device's: a child that is given none may still get ours.
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  HANDLE null_device = INVALID_HANDLE_VALUE;
  if (keep_streams) {
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    for (HANDLE h : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) {
      SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    }
  } else {
    for (DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
      SetHandleInformation(GetStdHandle(which), HANDLE_FLAG_INHERIT, 0);
    }
    SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
    null_device = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                              OPEN_EXISTING, 0, nullptr);
    startup.hStdInput = startup.hStdOutput = startup.hStdError = null_device;
  }
  PROCESS_INFORMATION info = {};
  BOOL created = FALSE;
  if (leave_tree) {
    // Refused (access denied) by a job that does not allow its processes to break away.
    created = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW | CREATE_BREAKAWAY_FROM_JOB,
                             nullptr, nullptr, &startup, &info);
    left = created != FALSE;
  }
  if (!created) {
    created = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                             &startup, &info);
  }
  if (null_device != INVALID_HANDLE_VALUE) CloseHandle(null_device);
  if (!created) return 0;
  const unsigned long id = GetProcessId(info.hProcess);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return id;
#else
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!keep_streams) {
    for (int fd = 0; fd <= 2; ++fd) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDWR, 0);
  }
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  if (leave_tree) posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  char* args[] = {const_cast<char*>(self), const_cast<char*>("sleep"), const_cast<char*>(seconds), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, self, &actions, &attr, args, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  left = leave_tree && rc == 0;
  return rc == 0 ? static_cast<unsigned long>(pid) : 0;
#endif
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  if (argc < 2) return 100;
  const std::string mode = argv[1];
  if (mode == "argv") {
#ifdef _WIN32
    const std::vector<std::string> args = utf8_args();
    for (std::size_t i = 2; i < args.size(); ++i) put(stdout, args[i] + '\0');
#else
    for (int i = 2; i < argc; ++i) put(stdout, std::string(argv[i]) + '\0');
#endif
    return 0;
  }
  if (mode == "echo") return copy_input();
  if (mode == "prompt") {
#ifdef _WIN32
    const bool terminal = _isatty(0) && _isatty(1);
#else
    const int controlling = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
    const bool terminal = ::isatty(0) && ::isatty(1) && controlling >= 0;
    if (controlling >= 0) ::close(controlling);
#endif
    put(stdout, terminal ? "terminal\nname? " : "pipes\nname? ");
    std::fflush(stdout);
    char line[256];
    if (std::fgets(line, sizeof line, stdin) == nullptr) {
      put(stdout, "no name\n");
      return 3;
    }
    std::string name(line);
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
    put(stdout, "hello " + name + "\n");
    std::fflush(stdout);
    put(stderr, "bye\n");
    return 0;
  }
  if (mode == "size") {
#ifdef _WIN32
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) {
      put(stdout, std::to_string(info.srWindow.Right - info.srWindow.Left + 1) + "x" +
                      std::to_string(info.srWindow.Bottom - info.srWindow.Top + 1) + "\n");
      return 0;
    }
#else
    winsize window = {};
    if (::ioctl(1, TIOCGWINSZ, &window) == 0) {
      put(stdout, std::to_string(window.ws_col) + "x" + std::to_string(window.ws_row) + "\n");
      return 0;
    }
#endif
    put(stdout, "none\n");
    return 0;
  }
  if (mode == "exit" && argc == 3) return std::atoi(argv[2]);
  if (mode == "flood" && argc == 3) return flood(std::atol(argv[2]));
  if (mode == "noread") return 0;
  if (mode == "errfirst" && argc == 3) {
    const std::string block(64 * 1024, 'e');
    for (long i = 0; i < std::atol(argv[2]) * 16; ++i) put(stderr, block);
    std::fflush(stderr);
    return copy_input();
  }
  if (mode == "closeout" && argc == 3) {
    put(stdout, "early");
    std::fclose(stdout);
    const std::string block(64 * 1024, 'e');
    for (long i = 0; i < std::atol(argv[2]) * 16; ++i) put(stderr, block);
    return 0;
  }
  if (mode == "signal") {
    std::raise(SIGTERM);
    return 101;
  }
  if (mode == "env") {
    for (int i = 2; i < argc; ++i) {
      const char* value = std::getenv(argv[i]);
      put(stdout, std::string(argv[i]) + (value ? "=" + std::string(value) : " unset") + "\n");
    }
    return 0;
  }
#ifndef _WIN32
  if (mode == "sigpipe") {
    const auto previous = std::signal(SIGPIPE, SIG_DFL);
    put(stdout, previous == SIG_IGN ? "ignored" : "default");
    return 0;
  }
  if (mode == "blocked") {
    sigset_t mask;
    sigprocmask(SIG_BLOCK, nullptr, &mask);
    if (sigismember(&mask, SIGINT)) put(stdout, "SIGINT ");
    if (sigismember(&mask, SIGTERM)) put(stdout, "SIGTERM ");
    if (sigismember(&mask, SIGHUP)) put(stdout, "SIGHUP ");
    return 0;
  }
#endif
  if (mode == "tree" && argc == 4) {
    const std::string how = argv[2];
    bool left = false;
    const unsigned long id = start_sleeper(argv[0], argv[3], how != "detach", how == "escape", left);
    if (id == 0) return 101;
    put(stdout, std::to_string(id) + "\n");
    if (how == "escape") put(stdout, left ? "left\n" : "stayed\n");
    std::fflush(stdout);
    return 0;
  }
#ifdef _WIN32
  if (mode == "lend" && argc == 4) {
    HANDLE other = OpenProcess(PROCESS_DUP_HANDLE, FALSE, static_cast<DWORD>(std::strtoul(argv[2], nullptr, 10)));
    HANDLE copy = nullptr;
    if (other == nullptr || !DuplicateHandle(GetCurrentProcess(), GetStdHandle(STD_OUTPUT_HANDLE), other, &copy, 0,
                                             FALSE, DUPLICATE_SAME_ACCESS)) {
      return 101;
    }
    CloseHandle(other);
    put(stdout, "lent\n");
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::seconds(std::atoi(argv[3])));
    return 0;
  }
#endif
#ifndef _WIN32
  if (mode == "group") {
    put(stdout, getpgrp() == getpid() ? "leader" : "member");
    return 0;
  }
#endif
  if (mode == "cwd") {
    put(stdout, std::filesystem::current_path().string());
    return 0;
  }
  if (mode == "sleep" && argc == 3) {
    std::this_thread::sleep_for(std::chrono::seconds(std::atoi(argv[2])));
    return 0;
  }
  return 100;
}
