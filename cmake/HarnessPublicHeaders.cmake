# The harness's public face: the headers a test file includes (the markers, the launch helpers, the
# entry) and the headers they include, nothing else. Test doubles, fixtures and the platform layer's
# internals stay out. tools/check_public_headers.py (the CTest entry public_headers_check) fails when
# a listed header includes one that is not listed, or a test framework or an OS header.
set(HARNESS_PUBLIC_HEADERS
  harness/harness.hpp
  harness/transcripts.hpp
  harness/core/bench.hpp
  harness/core/built_program.hpp
  harness/core/descriptor.hpp
  harness/core/duration.hpp
  harness/core/expression.hpp
  harness/core/outcome.hpp
  harness/core/panic.hpp
  harness/core/payload.hpp
  harness/core/registry.hpp
  harness/core/show.hpp
  harness/core/skip.hpp
  harness/launch/check.hpp
  harness/launch/expect.hpp
  harness/launch/interactive.hpp
  harness/launch/launch.hpp
  harness/launch/sandbox.hpp
  harness/launch/snapshot.hpp
  harness/launch/transcript.hpp
  harness/run/entry.hpp
  harness/run/registered_main.hpp
  harness/text/quote.hpp
  harness/text/regex.hpp
  platform/error.hpp)
