#pragma once
// The harness entry for programs whose cases were registered with the markers of harness/harness.hpp.

namespace harness {

// Runs the registered cases through the entry (test_main: tables of cases are closures) and returns
// its exit status. Two cases of the same
// name make the selection ambiguous: the program then writes "error: " and a message naming the case
// and every position it is registered at on standard error and returns 101 before anything runs. A
// name holding a control character (a table's row named with a line end) is refused the same way.
int test_main_registered();

}  // namespace harness
