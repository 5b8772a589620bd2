/*
 * Builds the help text as one string from the option table, with no state kept between calls.
 * help_text writes the usage line, then asks option_row for each visible row of the table and adds
 * the fixed closing text. option_row lays out the names and hint, pads them to the help column and
 * lets wrap_help break the description into rows, which it joins with an indented line break. The
 * end-to-end and unit tests compare the result byte for byte with a golden file, so even a changed
 * space shows.
 */
#include "harness/cli/help.hpp"

namespace harness {
namespace {

// Takes plain `char` and ignores the locale; std::isspace would need a cast for negative values,
// such as the bytes of UTF-8 text.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The result is a view into the caller's characters, so it lives no longer than they do. Text of
// blanks alone gives an empty view.
std::string_view trim(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

// Ends with its own line break, so help_text adds none after it.
constexpr std::string_view kClosing =
    "The FILTER string is tested against the name of all tests, and only those\n"
    "tests whose names contain the filter are run. Multiple filter strings may\n"
    "be passed, which will run all tests matching any of the filters.\n"
    "\n"
    "By default, all tests are run in parallel. This can be altered with the\n"
    "--test-threads flag when running tests (set it to 1).\n"
    "\n"
    "By default, the tests are run in alphabetical order. Use --shuffle to run\n"
    "the tests in random order. Pass the generated \"shuffle seed\" to\n"
    "--shuffle-seed to run the tests in the same order again. Note that\n"
    "--shuffle and --shuffle-seed do not affect whether the tests are run in\n"
    "parallel.\n"
    "\n"
    "All tests have their standard output and standard error captured by default.\n"
    "Logging is not captured by default.\n"
    "\n"
    "Test Attributes:\n"
    "\n"
    // The markers of harness/harness.hpp.
    "    `TEST`         - Indicates a function is a test to be run. This function\n"
    "                     takes no arguments.\n"
    "    `BENCH`        - Indicates a function is a benchmark to be run. This\n"
    "                     function takes one argument (the harness::Bencher).\n"
    "    `should_panic` - This test (also a `TEST`) passes only if its code\n"
    "                     fails with a failure such as a failed check. An\n"
    "                     expected message may be given, which the failure\n"
    "                     message must contain.\n"
    "    `ignore`       - When set on a test, normal runs skip it; running with\n"
    "                     --ignored or --include-ignored runs it. A reason may\n"
    "                     be given, which the reports show.\n"
    "    `kind`         - The kind of the test (unit, integration or doc), which\n"
    "                     picks its time thresholds and its JUnit class name.\n";

}  // namespace

std::vector<std::string> wrap_help(std::string_view text, std::size_t width) {
  std::vector<std::string> rows;
  text = trim(text);
  while (!text.empty()) {
    auto end = text.find('\n');
    // On the last line `end` is npos, and substr then takes all that is left; the check at the
    // bottom of the loop ends it.
    std::string_view line = text.substr(0, end);
    std::string row;
    std::size_t pos = 0;
    while (pos < line.size()) {
      while (pos < line.size() && is_blank(line[pos])) ++pos;
      std::size_t start = pos;
      while (pos < line.size() && !is_blank(line[pos])) ++pos;
      // Only blanks were left at the end of the line, so there is no word to place.
      if (start == pos) break;
      std::string_view word = line.substr(start, pos - start);
      // The 1 is the joining space. At width 54, a row of 50 takes a word of 3 (50 + 1 + 3 = 54),
      // but a word of 4 would make 55 and starts a new row.
      if (!row.empty() && row.size() + 1 + word.size() <= width) {
        row += ' ';
        row += word;
        continue;
      }
      // `row` is empty before the line's first word, and pushing it then would put a blank row in
      // front. After the move it is assigned again at once.
      if (!row.empty()) rows.push_back(std::move(row));
      row = std::string(word);
    }
    if (!row.empty()) rows.push_back(std::move(row));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return rows;
}

std::string option_row(const OptionSpec& spec) {
  std::string row = "    ";
  if (spec.short_name == '\0') {
    // Four spaces take the place of `-q, `, so long names line up whether or not there is a short
    // one.
    row += "    ";
  } else {
    row += '-';
    row += spec.short_name;
    // Without a long name the hint follows directly: `    -Z unstable-options` is 23 characters,
    // leaving one space of padding.
    row += spec.long_name.empty() ? " " : ", ";
  }
  if (!spec.long_name.empty()) {
    row += "--";
    row += spec.long_name;
    row += ' ';
  }
  row += spec.hint;
  const std::string separator = "\n" + std::string(kHelpColumn, ' ');
  // `    -h, --help ` is 15 characters and gets 9 spaces. `--include-ignored` reaches 26, so its
  // help moves to the next line, and the space after the name stays at the end of the first.
  if (row.size() < kHelpColumn) {
    row.append(kHelpColumn - row.size(), ' ');
  } else {
    row += separator;
  }
  auto help_rows = wrap_help(spec.help, kHelpWidth);
  for (std::size_t i = 0; i < help_rows.size(); ++i) {
    // The first help row continues the current line; later ones need the break and indent.
    if (i > 0) row += separator;
    row += help_rows[i];
  }
  return row;
}

std::string help_text(std::optional<std::string_view> program) {
  std::string text = "Usage: ";
  text += program ? *program : std::string_view("...");
  text += " [OPTIONS] [FILTERS...]\n\nOptions:\n";
  for (const OptionSpec& spec : option_table()) {
    // Hidden options get no row here, though the lookups in the option table still find them.
    if (spec.hidden) continue;
    text += option_row(spec);
    text += '\n';
  }
  // The last row has already ended its line, so these two breaks give two empty lines.
  text += "\n\n";
  text += kClosing;
  return text;
}

}  // namespace harness
