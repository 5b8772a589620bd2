#pragma once
// The option table: every option of the command line, in the order of the help rows and of the
// duplicate checks.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace harness {

// One id per option, in table order.
enum class OptionId : std::size_t {
  include_ignored,
  ignored,
  force_run_in_process,
  exclude_should_panic,
  test,
  bench,
  list,
  fail_fast,
  help,
  logfile,
  no_capture,
  test_threads,
  skip,
  quiet,
  exact,
  color,
  format,
  show_output,
  unstable,
  report_time,
  ensure_time,
  shuffle,
  shuffle_seed,
  nocapture,  // hidden: another spelling of --no-capture, counted on its own
};
inline constexpr std::size_t kOptionCount = static_cast<std::size_t>(OptionId::nocapture) + 1;

// flag: no value; value: exactly one value; repeatable: one value per use, any number of uses.
enum class OptionArity { flag, value, repeatable };

// One row of the table.
struct OptionSpec {
  OptionId id;
  char short_name;             // '\0' when the option has none
  std::string_view long_name;  // empty when the option has none
  OptionArity arity;
  std::string_view hint;  // the value hint in the help row; empty for flags
  // Lines after the first are indented by twelve spaces; the help layout rewraps them.
  std::string_view help;
  bool hidden;  // left out of the help text
};

// The whole table, indexed by OptionId.
const std::array<OptionSpec, kOptionCount>& option_table();

// The row of one option.
const OptionSpec& option_spec(OptionId id);

// The option a long name denotes (exact, case-sensitive; no abbreviations), or nothing.
std::optional<OptionId> find_long(std::string_view name);
// The option a short name denotes, or nothing.
std::optional<OptionId> find_short(char name);

}  // namespace harness
