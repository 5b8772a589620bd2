#pragma once
// The process-wide list of cases registered by the markers of harness/harness.hpp.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "harness/core/descriptor.hpp"

namespace harness {

// A descriptor's `source_path` for a source file as the compiler names it: every '/' becomes '\' and
// the last component loses its extension ("tests/pellimo.cpp" gives "tests\pellimo"). A path the
// build made relative (-fmacro-prefix-map) stays relative; an absolute one stays absolute.
std::string registry_source_path(std::string_view file);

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
// list of registered_case_files) or, where that is empty, the descriptor's source_path. Empty when
// every name is unique.
std::string duplicate_case_report(std::span<const TestDescriptor> cases, std::span<const std::string> files);

}  // namespace harness
