// Entry of the `tav` program: gathers the process's inputs and hands them to tav::run.

#include <iostream>
#include <optional>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#endif

#include "platform/env.hpp"
#include "platform/self.hpp"
#include "tav/alarm.hpp"
#include "tav/app.hpp"

int main(int argc, char** argv) {
#ifdef _WIN32
  // In text mode the C runtime would turn CR LF into LF and stop at Ctrl-Z; bodies stay byte-exact.
  _setmode(_fileno(stdin), _O_BINARY);
  // The C runtime's argv is in the ANSI code page, which cannot hold every character: the arguments
  // come from the wide command line instead, as UTF-8.
  (void)argc;
  (void)argv;
  std::vector<std::string> args = platform::process_args();
  if (!args.empty()) args.erase(args.begin());
#else
  std::vector<std::string> args(argv + 1, argv + argc);
#endif
  // Read through the wide environment on Windows, so the path keeps every character.
  tav::Context context{std::cin, platform::get_env("SPT_HOME"), std::chrono::system_clock::now(),
                       tav::random_alarm_id};
  const tav::RunOutcome outcome = tav::run(args, context);
  std::cout << outcome.out << std::flush;
  std::cerr << outcome.err << std::flush;
  return outcome.exit_code;
}
