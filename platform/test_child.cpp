// A child program for the command-runner tests; its first argument picks what it does:
//   argv ARG...       writes each ARG followed by a NUL to standard output
//   echo              copies standard input to standard output
//   exit N            exits with status N
//   flood MIB         writes MIB mebibytes of 'o' to standard output and of 'e' to standard error,
//                     alternating in blocks so that both pipes fill up
//   noread            exits at once without touching standard input
//   signal            ends itself with SIGTERM
//   env NAME...       writes "NAME=value" or "NAME unset" and a line feed per NAME
//   sigpipe           writes "default" or "ignored": how SIGPIPE was left to it
//   blocked           writes the names of SIGINT, SIGTERM and SIGHUP that it got blocked, each
//                     followed by a space (POSIX)
//   sleep SECONDS     sleeps, then exits 0
//   cwd               writes its working directory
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
#include <signal.h>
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
  if (mode == "echo") {
    std::vector<char> buffer(65536);
    std::size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), stdin)) > 0) {
      std::fwrite(buffer.data(), 1, n, stdout);
    }
    return 0;
  }
  if (mode == "exit" && argc == 3) return std::atoi(argv[2]);
  if (mode == "flood" && argc == 3) return flood(std::atol(argv[2]));
  if (mode == "noread") return 0;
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
