#pragma once
// The process's list of pattern redactions (redact_pattern in snapshot.hpp), for tests of the launch
// layer that register patterns and must leave none behind for the tests after them.

namespace harness {

// Drops every registered pattern redaction.
void clear_redaction_patterns();

}  // namespace harness
