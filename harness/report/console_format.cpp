/*
 * Builds the text pieces of the console report: names, result line prefixes, benchmark figures,
 * the results sections and the closing summary. Most functions only return a string for the caller
 * to print; the two that take a ConsoleWriter write in order and return the first error at once.
 * Case names go through `shown_name` wherever they are printed, so a name looks the same in a
 * result line, a listing and a section.
 */
#include "harness/report/console_format.hpp"

#include <algorithm>

#include "harness/core/show.hpp"
#include "harness/report/format_number.hpp"
#include "harness/text/utf8.hpp"

namespace harness {

std::string count_phrase(std::size_t count, std::string_view noun) {
  std::string out = std::to_string(count);
  out += ' ';
  out += noun;
  // Zero takes the plural too: "0 tests", "1 test", "2 tests".
  if (count != 1) out += 's';
  return out;
}

// Control characters are escaped so that a line end inside a name cannot split a report line.
std::string shown_name(const TestDescriptor& desc) { return escape_controls(desc.name); }

void append_display_name(std::string& out, const TestDescriptor& desc, std::size_t name_width) {
  const std::string name = shown_name(desc);
  out += name;
  // The width is measured on the escaped name, the one really printed. A name already as wide as
  // the column is left as it is, and the test also keeps the subtraction from wrapping.
  if (desc.name_padded && name.size() < name_width) out.append(name_width - name.size(), ' ');
}

namespace {

// The order decides when several flags are set: an ignored case shows no mode at all, and an
// expected panic goes before either compile mode. Null means that no suffix is added.
const char* mode_of(const TestDescriptor& desc) {
  if (desc.ignore) return nullptr;
  if (desc.should_panic.mode != ShouldPanic::no) return "should panic";
  if (desc.compile_fail) return "compile fail";
  if (desc.build_only) return "compile";
  return nullptr;
}

}  // namespace

std::string name_prefix(const TestDescriptor& desc, std::size_t name_width) {
  // Room for the whole result line, which the pretty form builds on this prefix.
  std::string out;
  out.reserve(desc.name.size() + name_width + 64);
  out += "test ";
  append_display_name(out, desc, name_width);
  if (const char* mode = mode_of(desc)) {
    out += " - ";
    out += mode;
  }
  out += " ... ";
  return out;
}

std::string bench_summary(const BenchSamples& bench) {
  std::string median = format_thousands(bench.median);
  // The median is right-aligned in 14 characters so the figures line up; one of five characters
  // gets nine blanks, and a longer one is not cut.
  if (median.size() < 14) median.insert(0, 14 - median.size(), ' ');
  std::string out = median + " ns/iter (+/- " + format_thousands(bench.deviation) + ")";
  if (bench.mb_per_second != 0) out += " = " + std::to_string(bench.mb_per_second) + " MB/s";
  return out;
}

// The leading blank lets this be appended straight to a result line. A time of 1.5 seconds gives "
// <1.500s>".
std::string time_annotation(Duration time) { return " <" + format_fixed(time.as_secs_f64(), 3) + "s>"; }

std::string run_start_line(std::size_t count, std::optional<std::uint64_t> shuffle_seed) {
  std::string line = "\nrunning " + count_phrase(count, "test");
  if (shuffle_seed) line += " (shuffle seed: " + std::to_string(*shuffle_seed) + ")";
  line += '\n';
  return line;
}

std::string long_running_line(const TestDescriptor& desc) {
  return "test " + shown_name(desc) + " has been running for over 60 seconds\n";
}

std::string listing_line(const TestDescriptor& desc, std::string_view kind_word) {
  return shown_name(desc) + ": " + std::string(kind_word) + "\n";
}

// The heading is written twice: first over the captured output, in the order of `entries`, then
// over the list of all names, sorted.
platform::Status write_results_section(ConsoleWriter& out, std::string_view title,
                                       const std::vector<CaseOutput>& entries) {
  const std::string heading = "\n" + std::string(title) + ":\n";
  if (auto err = out.write_plain(heading)) return err;

  std::string blocks;
  std::vector<std::string> names;
  names.reserve(entries.size());
  for (const CaseOutput& entry : entries) {
    names.push_back(shown_name(entry.desc));
    // The name is stored before this check, so a case without output still appears in the list
    // below.
    if (entry.output.empty()) continue;
    blocks += "---- " + names.back() + " stdout ----\n";
    // A case may write bytes that are not valid UTF-8, so they are decoded with replacement before
    // printing.
    blocks += decode_lossy(entry.output);
    blocks += '\n';
  }
  if (!blocks.empty()) {
    if (auto err = out.write_plain("\n")) return err;
    if (auto err = out.write_plain(blocks)) return err;
  }

  if (auto err = out.write_plain(heading)) return err;
  // Sorting waits until the blocks are built, because the loop takes each block's title from
  // `names.back()`.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    if (auto err = out.write_plain("    " + name + "\n")) return err;
  }
  return std::nullopt;
}

platform::Status write_summary(ConsoleWriter& out, const RunTally& tally) {
  // Only failed cases turn the verdict; ignored or filtered ones leave it at "ok".
  const std::string_view verdict = tally.failed == 0 ? "ok" : "FAILED";
  std::string counts = ". " + std::to_string(tally.passed) + " passed; " + std::to_string(tally.failed) +
                       " failed; " + std::to_string(tally.ignored) + " ignored; " +
                       std::to_string(tally.measured) + " measured; " + std::to_string(tally.filtered_out) +
                       " filtered out";
  if (tally.elapsed) counts += "; finished in " + format_fixed(tally.elapsed->as_secs_f64(), 2) + "s";
  counts += "\n\n";
  // Without colours the summary goes out in one write, rather than a system call per piece.
  if (!out.colours_on()) return out.write_plain("\ntest result: " + std::string(verdict) + counts);
  if (auto err = out.write_plain("\ntest result: ")) return err;
  // The verdict alone is coloured, which is why the line is split into three writes here.
  if (auto err = out.write_coloured(verdict, tally.failed == 0 ? kGreen : kRed)) return err;
  return out.write_plain(counts);
}

}  // namespace harness
