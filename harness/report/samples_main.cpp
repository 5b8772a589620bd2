// Writes report documents with awkward names and outputs to files, for real parsers to check:
//   report_samples <dir>  ->  <dir>/sample.jsonl (a run and a listing), <dir>/sample.xml (a run).
// The texts here are mirrored in check_json_lines.py and check_junit.py.

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "harness/report/json.hpp"
#include "harness/report/junit.hpp"
#include "harness/report/test_support.hpp"

namespace {

using namespace harness;
using harness::fixtures::Driver;
using harness::fixtures::make_case;
using harness::fixtures::make_ignored;
using harness::fixtures::outcome;

// Control bytes other than tab, line feed and carriage return cannot appear in an XML 1.0 document at all:
// the JUnit form replaces them, which the parser check reads back.
const std::string kJsonOutput = std::string("esc \x1b[31m red\x7f nul ") + '\0' + " tab\t cr\r bad \xFF end\n";
const std::string kXmlOutput = "plain \xC3\xA9 text\r\n bad \xFF esc \x1b[31m\n";

// Drives a run with names and outputs that need every kind of escaping; `output` is the first case's.
void drive_awkward_run(Driver& d, const std::string& output) {
  d.start(6, 7);
  const TestDescriptor quoted = make_case("say \"hi\" & <bye>\\now", TestKind::unit);
  d.begin(quoted);
  d.result(quoted, outcome(TestOutcome::failed), Duration{0, 12'300'000}, output);
  const TestDescriptor cdata = make_case("mod::cdata_edges", TestKind::unit);
  d.begin(cdata);
  d.result(cdata, outcome(TestOutcome::failed_with_message, "multi\nline\t& \"msg\"\r\n<x>"), Duration{1, 0},
           "a]]>b <?pi?> <![CDATA[\n\n]]\nx\n");
  const TestDescriptor doc = make_case("src/lib.md - caf\xC3\xA9 (line 3)", TestKind::doc);
  d.begin(doc);
  d.result(doc, outcome(TestOutcome::ok), std::nullopt, "shown \xE2\x9C\x93\n");
  const TestDescriptor slow = make_ignored("slow", "needs \"network\"");
  d.result(slow, outcome(TestOutcome::ignored));
  const TestDescriptor late = make_case("late", TestKind::integration);
  d.result(late, outcome(TestOutcome::time_limit_exceeded), Duration{2, 500'000'000}, "late\n");
  TestDescriptor bench = make_case("bench::fast", TestKind::unit);
  bench.name_padded = true;
  d.result(bench, fixtures::bench_outcome(1234.5, 0.25, 98765.5, 3));
  d.finish(Duration{4, 0});
}

bool write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: report_samples <dir>\n");
    return 2;
  }
  const std::string dir = argv[1];

  auto json_sink = std::make_unique<StringTerminal>();
  auto json = json_sink->record();
  {
    JsonReporter reporter(std::move(json_sink));
    Driver d(reporter, /*show_output=*/true);
    drive_awkward_run(d, kJsonOutput);
    auto cases = fixtures::suite_cases();
    cases.push_back(make_ignored("needs \"quotes\"\tand tabs", "why\n"));
    cases.back().source_path = "tests\\pellimo\\main.cpp";
    if (auto error = fixtures::drive_listing(reporter, cases)) {
      std::fprintf(stderr, "report_samples: the listing failed: %s\n", error->debug().c_str());
      return 1;
    }
  }

  auto junit_sink = std::make_unique<StringTerminal>();
  auto junit = junit_sink->record();
  {
    JunitReporter reporter(std::move(junit_sink));
    Driver d(reporter, /*show_output=*/true);
    drive_awkward_run(d, kXmlOutput);
  }

  if (!write_file(dir + "/sample.jsonl", json->text) || !write_file(dir + "/sample.xml", junit->text)) {
    std::fprintf(stderr, "report_samples: cannot write to %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
