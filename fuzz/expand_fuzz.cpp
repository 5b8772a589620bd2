// Fuzz target: expansion of parameterized strings. The input is cut at NUL bytes: the first piece is
// the capability, the others are parameters (a piece starting with '#' is the number that follows,
// any other piece a string). The capability is expanded twice with the same variables, so that the
// static variables set by the first expansion are read by the second.
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/input.hpp"
#include "harness/term/expand.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> pieces = fuzz::split_at_nul(fuzz::as_text(data, size));
  std::vector<harness::TermValue> params;
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    if (!pieces[i].empty() && pieces[i][0] == '#') {
      params.emplace_back(static_cast<std::int32_t>(std::strtol(pieces[i].c_str() + 1, nullptr, 10)));
    } else {
      params.emplace_back(pieces[i]);
    }
  }
  harness::TermVariables vars;
  for (int round = 0; round < 2; ++round) {
    // A huge output would show as the fuzzer's memory limit.
    (void)harness::expand_capability(pieces[0], params, vars);
  }
  return 0;
}
