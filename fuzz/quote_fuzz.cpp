// Fuzz target: Windows command-line quoting. The input, cut at NUL bytes, is an argument vector; the
// quoted command line, split again by the C runtime's rules, must give it back. The first element is
// a program path, which cannot hold a double quote or end in a backslash; such inputs are skipped.
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/crt_split.hpp"
#include "fuzz/input.hpp"
#include "platform/process.hpp"

namespace {

// The splitter against the runtime's documented examples, so that a fault in it cannot hide one in
// the quoting.
void check_splitter() {
  struct Case {
    std::string_view line;
    std::vector<std::string> argv;
  };
  const Case cases[] = {
      {R"(p "abc" d e)", {"p", "abc", "d", "e"}},
      {R"(p a\\b d"e f"g h)", {"p", R"(a\\b)", "de fg", "h"}},
      {R"(p a\\\"b c d)", {"p", R"(a\"b)", "c", "d"}},
      {R"(p a\\\\"b c" d e)", {"p", R"(a\\b c)", "d", "e"}},
      {R"(p a"b"" c d)", {"p", R"(ab" c d)"}},
      {R"("C:\my dir\p.exe" x)", {R"(C:\my dir\p.exe)", "x"}},
      {R"(C:\dir\p.exe "" "a b")", {R"(C:\dir\p.exe)", "", "a b"}},
      {"p \t x\t", {"p", "x"}},
  };
  for (const Case& c : cases) {
    if (fuzz::crt_split(c.line) != c.argv) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  check_splitter();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> argv = fuzz::split_at_nul(fuzz::as_text(data, size));
  const std::string& program = argv[0];
  if (program.find('"') != std::string::npos || (!program.empty() && program.back() == '\\')) return 0;
  if (fuzz::crt_split(platform::quote_windows_command_line(argv)) != argv) std::abort();
  return 0;
}
