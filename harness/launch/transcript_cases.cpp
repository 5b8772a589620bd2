// The registration of a folder's transcripts as cases, and where the folder is.
#include "harness/launch/transcript.hpp"

#include <memory>
#include <utility>

#include "harness/core/panic.hpp"
#include "harness/core/registry.hpp"
#include "harness/core/settings.hpp"
#include "harness/text/quote.hpp"
#include "platform/fs.hpp"

namespace harness {
namespace {

constexpr std::string_view kTranscriptExtension = ".transcript";

// The case of a folder that gives no transcript: it fails with `message` wherever it runs.
void register_failing_case(std::string_view name, std::string message, std::source_location where) {
  // The descriptor points at `where`, the place that registered the folder, so a listing or
  // failure leads there. The case bears the plain folder name, with no "::" part, because there is
  // no file to name it after.
  TestDescriptor desc;
  desc.name = std::string(name);
  desc.source_path = registry_source_path(where.file_name());
  desc.start_line = desc.end_line = where.line();
  desc.start_col = desc.end_col = where.column();
  desc.test_kind = TestKind::integration;
  // The closure owns its message and its copy of `where`, since it runs after this function has
  // returned. The lambda has no return statement, so it relies on `fail` not coming back.
  desc.test_fn = DynTestFn([message = std::move(message), where]() -> TestResult { fail(message, where); });
  register_case(std::move(desc), where.file_name());
}

}  // namespace

// The first rule that applies wins: an absolute folder, then a non-empty `root`, then the source
// file's own directory. With folder "t", file "tests/suite.cpp" and source_dir "/src", the base is
// "/src/tests" and the folder lies in it. Only a relative source file with an empty `source_dir`
// gives nullopt.
std::optional<std::string> transcript_folder(std::string_view folder, const std::optional<std::string>& root,
                                             std::string_view source_file, std::string_view source_dir) {
  auto absolute = [](std::string_view path) {
    // Both separators and the drive form count on every platform. "C:\t" is absolute, while "C:t"
    // is not, since its third character is no separator.
    return (!path.empty() && (path[0] == '/' || path[0] == '\\')) ||
           (path.size() > 2 && path[1] == ':' && (path[2] == '\\' || path[2] == '/'));
  };
  if (absolute(folder)) return std::string(folder);
  if (root && !root->empty()) return platform::join_path(*root, folder);
  const std::size_t slash = source_file.find_last_of("/\\");
  const std::string_view source_parent =
      slash == std::string_view::npos ? std::string_view() : source_file.substr(0, slash);
  std::string base;
  if (absolute(source_file)) {
    base = std::string(source_parent);
  } else if (!source_dir.empty()) {
    base = source_parent.empty() ? std::string(source_dir) : platform::join_path(source_dir, source_parent);
  } else {
    return std::nullopt;
  }
  return platform::join_path(base, folder);
}

void register_transcript_folder(std::string_view name, const std::optional<std::string>& folder,
                                std::string_view folder_as_given, ProgramResolver resolve, std::source_location where) {
  if (!folder) {
    register_failing_case(name,
                          "cannot tell where the transcript folder " + quote_for_message(folder_as_given) +
                              " is: the source file's name is relative; compile it with "
                              "-DHARNESS_SOURCE_DIR=\"<source root>\" or set TEST_TRANSCRIPTS_DIR",
                          where);
    return;
  }
  // The folder is listed while cases are being registered, so a file added later gets no case
  // until the program starts again.
  const platform::Result<std::vector<std::string>> names = platform::file_names_in(*folder);
  if (!names) {
    register_failing_case(name,
                          "the transcript folder " + *folder +
                              (names.error().kind == platform::ErrorKind::not_found
                                   ? std::string(" does not exist")
                                   : " cannot be read: " + names.error().debug()) +
                              " (TEST_TRANSCRIPTS_DIR names the directory that holds it)",
                          where);
    return;
  }
  // Every case's closure shares this one resolver, which lives as long as the last closure that
  // holds it.
  auto shared = std::make_shared<const ProgramResolver>(std::move(resolve));
  bool any = false;
  for (const std::string& file : names.value()) {
    // The size test comes first so the subtraction cannot wrap below zero. Being strict, it also
    // skips a file called just ".transcript", whose case name would end in nothing.
    const bool transcript_file =
        file.size() > kTranscriptExtension.size() && std::string_view(file).substr(file.size() - kTranscriptExtension.size()) == kTranscriptExtension;
    if (!transcript_file) continue;
    any = true;
    TestDescriptor desc;
    // Registered as "notes", the file "add.transcript" becomes the case "notes::add".
    desc.name = std::string(name) + "::" + file.substr(0, file.size() - kTranscriptExtension.size());
    desc.source_path = registry_source_path(where.file_name());
    desc.start_line = desc.end_line = where.line();
    desc.start_col = desc.end_col = where.column();
    desc.test_kind = TestKind::integration;
    desc.test_fn = DynTestFn([path = platform::join_path(*folder, file), shared, where]() -> TestResult {
      // The update setting is read when the case runs, not when it is registered.
      run_transcript(path, *shared, suite_settings().update_snapshots, where);
      return std::nullopt;
    });
    register_case(std::move(desc), where.file_name());
  }
  // An empty folder becomes a failing case, as otherwise a wrong path would look like a suite with
  // nothing to run.
  if (!any) {
    register_failing_case(name, "the transcript folder " + *folder + " holds no file named *" + std::string(kTranscriptExtension),
                          where);
  }
}

}  // namespace harness
