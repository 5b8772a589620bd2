// Throughput of the launch checks' regular expressions on 10 MiB of ordinary log lines: a literal, a
// line pattern whose required bytes are rare and one whose required bytes are on every line, a
// pattern the DFA reads on every line, and the costly forms of counted
// repetition, each on the text as it is (no match) and with a match on its last line. A search that
// gives up counts as done: its time is the bound a check can take.
#include <benchmark/benchmark.h>

#include <string>

#include "harness/text/regex.hpp"

namespace {

const std::string& log_text(bool with_match) {
  static const std::string plain = [] {
    const std::string line = "2024-05-01 12:00:03 INFO worker 17 finished job 4711 in 35 ms (queue depth 3)\n";
    std::string text;
    while (text.size() < 10u * 1024 * 1024) text += line;
    return text;
  }();
  static const std::string matched =
      plain + "2024-05-01 12:00:04 ERROR worker 9 job 4712 timeout Z after 30000 ms X\n";
  return with_match ? matched : plain;
}

void bm_regex(benchmark::State& state, const char* pattern, bool with_match) {
  harness::RegexError error;
  const auto regex = harness::Regex::compile(pattern, error);
  if (!regex) {
    state.SkipWithError(harness::regex_error_message(pattern, error).c_str());
    return;
  }
  const std::string& text = log_text(with_match);
  harness::RegexOutcome last;
  for (auto _ : state) {
    last = regex->find(text, false);
    benchmark::ClobberMemory();
  }
  state.counters["matched"] = last.matched ? 1 : 0;
  state.counters["gave_up"] = last.gave_up.empty() ? 0 : 1;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

#define REGEX_BENCH(name, pattern)                                              \
  BENCHMARK_CAPTURE(bm_regex, name##_absent, pattern, false)->Unit(benchmark::kMillisecond); \
  BENCHMARK_CAPTURE(bm_regex, name##_at_end, pattern, true)->Unit(benchmark::kMillisecond)

REGEX_BENCH(literal, "job 4712");
REGEX_BENCH(line, "^\\d+-\\d+-\\d+ [\\d:]+ ERROR .*timeout");
REGEX_BENCH(line_common, "^\\d+-\\d+-\\d+ [\\d:]+ \\w+ worker \\d+ .*timeout");
REGEX_BENCH(dfa_only, "\\d{5} ms");
REGEX_BENCH(class_1000, "[^Z]{1000}Z");
REGEX_BENCH(dot_0_200, ".{0,200}X");
REGEX_BENCH(nested_999x5, "(?:[^Z]{0,999}){5}Z");

}  // namespace
BENCHMARK_MAIN();
