// Micro-benchmarks of the harness's hot pure functions: the shuffle's hash, lossy decoding of captured
// output, escaping for the JSON and JUnit documents, and terminfo expansion of a colour request.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "harness/run/selection.hpp"
#include "harness/run/siphash.hpp"
#include "harness/term/expand.hpp"
#include "harness/text/escape.hpp"
#include "harness/text/utf8.hpp"

namespace {

// Captured output of a typical failing case: prints, then a panic report, some of it not ASCII.
std::string sample_output(std::size_t size, bool with_invalid) {
  // Quotes, angle brackets, a newline and a two-byte UTF-8 character give the escapers and the
  // decoder something to do even in the valid sample.
  const std::string line = "thread 'stdin_body_accepted' panicked at tests/pellimo.cpp:28:5: caf\xc3\xa9 <x> \"q\"\n";
  std::string text;
  while (text.size() < size) {
    text += line;
    // 0xff never occurs in UTF-8, 0xc3 lacks its continuation byte, XML 1.0 forbids 0x01, and
    // "]]>" would end a CDATA section early.
    if (with_invalid) text += "\xff\xc3(\x01]]>\n";
  }
  // Cuts the overshoot so that the byte counts reported from range(0) hold. The line has 79 bytes:
  // at 4096, 52 valid lines make 4108 and the last 12 bytes go, just before the two-byte
  // character. A size of 4098 would split it and make the "valid" sample invalid.
  text.resize(size);
  return text;
}

void bm_siphash13(benchmark::State& state) {
  const std::string input(static_cast<std::size_t>(state.range(0)), 'x');
  for (auto _ : state) benchmark::DoNotOptimize(harness::siphash13_zero_key(input));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
// The short input shows mainly the fixed cost per call, the long one the cost per byte.
BENCHMARK(bm_siphash13)->Arg(16)->Arg(1024);

void bm_decode_lossy_valid(benchmark::State& state) {
  const std::string input = sample_output(static_cast<std::size_t>(state.range(0)), false);
  for (auto _ : state) benchmark::DoNotOptimize(harness::decode_lossy(input));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(bm_decode_lossy_valid)->Arg(4096);

void bm_decode_lossy_invalid(benchmark::State& state) {
  const std::string input = sample_output(static_cast<std::size_t>(state.range(0)), true);
  for (auto _ : state) benchmark::DoNotOptimize(harness::decode_lossy(input));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(bm_decode_lossy_invalid)->Arg(4096);

void bm_json_escape(benchmark::State& state) {
  const std::string input = sample_output(static_cast<std::size_t>(state.range(0)), true);
  for (auto _ : state) benchmark::DoNotOptimize(harness::json_escape(input));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(bm_json_escape)->Arg(4096);

void bm_json_escape_name(benchmark::State& state) {
  // Nothing here needs escaping, so this times the plain path on a short string.
  const std::string input = "positional_mangled_body_rejected";
  for (auto _ : state) benchmark::DoNotOptimize(harness::json_escape(input));
}
BENCHMARK(bm_json_escape_name);

void bm_xml_cdata(benchmark::State& state) {
  const std::string input = sample_output(static_cast<std::size_t>(state.range(0)), true);
  for (auto _ : state) benchmark::DoNotOptimize(harness::cdata_of(input));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(bm_xml_cdata)->Arg(4096);

void bm_xml_attribute(benchmark::State& state) {
  const std::string input = "positional_mangled_body_rejected \"quoted\" & <more>";
  // Both passes are timed together, the character filter first and then the escaping of its
  // result.
  for (auto _ : state) benchmark::DoNotOptimize(harness::xml_attribute_escape(harness::xml_chars(input)));
}
BENCHMARK(bm_xml_attribute);

// xterm-256color's setaf, the capability every coloured word of a pretty report goes through.
void bm_terminfo_setaf(benchmark::State& state) {
  // Below 8 the colour follows a 3, so the 2 used here gives ESC[32m; 9 would give ESC[91m, and 16
  // ESC[38;5;16m.
  const std::string setaf = "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m";
  const std::vector<harness::TermValue> params{std::int32_t{2}};
  // Shared by all iterations; this capability neither sets nor reads a variable, so none affects
  // the next.
  harness::TermVariables vars;
  for (auto _ : state) benchmark::DoNotOptimize(harness::expand_capability(setaf, params, vars));
}
BENCHMARK(bm_terminfo_setaf);

}  // namespace

// Defines main, so it must stay outside the unnamed namespace.
BENCHMARK_MAIN();
