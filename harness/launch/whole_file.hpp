#pragma once
// Replacing a file's bytes whole, for the files a suite keeps beside its sources (snapshots,
// transcripts) when a run updates them.

#include <string>

#include "platform/error.hpp"

namespace harness {

// Writes `text` into a new file of a name nobody holds beside the file at `path` (through a link,
// beside its target), then renames it over that file. Two cases that update one file at once each
// replace it whole, the last one winning; a reader meanwhile sees one text or another, never a mix,
// and a run cut short leaves the old file.
platform::Status write_whole_file(const std::string& path, const std::string& text);

}  // namespace harness
