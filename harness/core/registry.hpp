#pragma once
// The process-wide list of cases registered by the markers of harness/harness.hpp.

#include <cstddef>
#include <cstdint>
#include <source_location>
#include <span>
#include <string>
#include <string_view>

#include "harness/core/descriptor.hpp"

namespace harness {

// A descriptor's `source_path` for a source file as the compiler names it: every '/' becomes '\' and
// the last component loses its extension ("tests/pellimo.cpp" gives "tests\pellimo"). A path the
// build made relative (-fmacro-prefix-map) stays relative; an absolute one stays absolute.
std::string registry_source_path(std::string_view file);

// A case as a marker registers it: what its descriptor is made from, kept in the marker's own static
// object until the registry is first read. Registering one allocates nothing, so a program with many
// cases does not build them all before main, and builds each once, in its place in the sorted list.
// Trivially destructible, so that a marker's object adds nothing to the program's exit either.
struct MarkedCase {
  const char* name;
  StaticTestFn test;    // the body of a test, or
  StaticBenchFn bench;  // the body of a benchmark
  std::source_location where;
  std::size_t name_offset;  // how far the name stands from the marker's first character
  void (*configure)(TestDescriptor&);
  // Set by the registry while the case is registered: the case registered before it, and its place
  // among all registrations.
  const MarkedCase* previous = nullptr;
  std::uint64_t order = 0;
};

// Adds the marker's case; `marked` must live until the end of the program (a static object). Called
// while the program starts, before main; ignored once the registry has been read.
void register_marked_case(MarkedCase& marked) noexcept;

// Adds a case. Called by the markers while the program starts, before main; never throws for a
// well-formed descriptor except on running out of memory. `file` is the source file as the compiler
// names it (forward slashes, with its extension), kept for messages that point a user at the case.
void register_case(TestDescriptor desc, std::string_view file = {});

// The registered cases in ascending byte order of their names (cases of equal name in the order they
// were registered). Sorted once, on the first call; registering after that is a programming error
// and is ignored.
std::span<const TestDescriptor> registered_cases();

// The first name registered more than once, or empty when every name is unique.
std::string duplicate_case_name(std::span<const TestDescriptor> cases);

// The source files the registered cases were registered with, in the order of registered_cases()
// (empty for a case registered without one).
std::span<const std::string> registered_case_files();

// For the first name among `cases` registered more than once: "`name` is registered at P and at Q"
// with every position of that name, each FILE:LINE:COLUMN with the file from `files` (the parallel
// list of registered_case_files) or, where that is empty, the descriptor's source_path, and " (row N)"
// after the position of a table's row. Empty when every name is unique.
std::string duplicate_case_report(std::span<const TestDescriptor> cases, std::span<const std::string> files);

// Whether `name` holds a control character (U+0000-U+001F, U+007F-U+009F): a line end would split
// the listing line a CTest discovery reads into two cases, and the others would reach a terminal or
// a report as commands rather than text.
bool has_control_character(std::string_view name);

// For the first of `cases` whose name has_control_character: the name quoted and where it is
// registered, as duplicate_case_report gives a position ("\"t::a\\nb\" at FILE:LINE:COL (row 1)").
// Empty when every name is fit to carry.
std::string unfit_case_name_report(std::span<const TestDescriptor> cases, std::span<const std::string> files);

}  // namespace harness
