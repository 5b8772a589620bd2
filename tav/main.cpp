// Entry of the `tav` program: gathers the process's inputs and hands them to tav::run.

#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#endif

#include "tav/alarm.hpp"
#include "tav/app.hpp"

int main(int argc, char** argv) {
#ifdef _WIN32
  // In text mode the C runtime would turn CR LF into LF and stop at Ctrl-Z; bodies stay byte-exact.
  _setmode(_fileno(stdin), _O_BINARY);
#endif
  std::vector<std::string> args(argv + 1, argv + argc);
  const char* spt_home = std::getenv("SPT_HOME");
  tav::Context context{std::cin,
                       spt_home ? std::optional<std::string>(spt_home) : std::nullopt,
                       std::chrono::system_clock::now(), tav::random_alarm_id};
  const tav::RunOutcome outcome = tav::run(args, context);
  std::cout << outcome.out << std::flush;
  std::cerr << outcome.err << std::flush;
  return outcome.exit_code;
}
