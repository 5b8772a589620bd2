#pragma once
// A folder of transcripts as cases of the suite, in one line (docs/transcripts.md):
//
//   #include "harness/transcripts.hpp"
//
//   TRANSCRIPTS(sessions, "transcripts", {"notes", "NOTES_BIN"});
//
// registers one case per file "transcripts/*.transcript" beside the source file (under
// HARNESS_SOURCE_DIR when its name is relative, as for snapshots; under TEST_TRANSCRIPTS_DIR when that
// is set), named "sessions::<file name without .transcript>". Each pair after the folder names a
// program the suite builds and the environment variable that holds its path (the CTest entry sets it,
// as harness_add_suite's PROPERTIES ENVIRONMENT does); a command that names another program finds it
// on PATH. HARNESS_TRANSCRIPTS is the same marker where HARNESS_NO_SHORT_MARKERS is defined.

#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "harness/core/panic.hpp"
#include "harness/launch/snapshot.hpp"
#include "harness/launch/transcript.hpp"

namespace harness::detail {

// A program a transcript names, and the environment variable that holds its built path.
struct BuiltProgram {
  std::string_view name;
  std::string_view variable;
};

// Where a command's program is: the path in the variable of a program the suite builds (a failure
// at `where` saying what to set when it is unset or empty), or the name as given, found on PATH.
inline std::string resolve_built_program(std::string_view name, const std::vector<BuiltProgram>& programs,
                                         std::source_location where) {
  for (const BuiltProgram& program : programs) {
    if (program.name != name) continue;
    const char* path = std::getenv(std::string(program.variable).c_str());
    if (path == nullptr || *path == '\0') {
      fail(std::string(program.variable) + " is unset: set it to the path of the built " + std::string(name) +
           " (harness_add_suite's PROPERTIES ENVIRONMENT \"" + std::string(program.variable) + "=$<TARGET_FILE:" +
           std::string(name) + ">\")",
           where);
    }
    return path;
  }
  return std::string(name);
}

struct TranscriptRegistration {
  TranscriptRegistration(const char* name, std::string_view folder, std::initializer_list<BuiltProgram> programs,
                         std::string_view source_dir, std::source_location where) {
    const char* root = std::getenv("TEST_TRANSCRIPTS_DIR");
    const std::optional<std::string> root_dir = root != nullptr ? std::optional<std::string>(root) : std::nullopt;
    register_transcript_folder(
        name, transcript_folder(folder, root_dir, where.file_name(), source_dir), folder,
        [programs = std::vector<BuiltProgram>(programs), where](std::string_view program) {
          return resolve_built_program(program, programs, where);
        },
        where);
  }
};

}  // namespace harness::detail

#define HARNESS_TRANSCRIPTS(name, folder, ...)                                                      \
  static const ::harness::detail::TranscriptRegistration harness_transcripts_##name(               \
      #name, folder, {__VA_ARGS__}, HARNESS_DETAIL_SOURCE_DIR, ::std::source_location::current())

#ifndef HARNESS_NO_SHORT_MARKERS
#define TRANSCRIPTS(name, folder, ...) HARNESS_TRANSCRIPTS(name, folder, __VA_ARGS__)
#endif
