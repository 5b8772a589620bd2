#pragma once
// Which snapshot files the checks of this process used, so that after a run of every case the files
// no case read can be listed: a case renamed or removed leaves its snapshot behind, unnoticed.

#include <string>
#include <vector>

namespace harness {

// Records that a snapshot check read (or wrote) the file at `path`; thread-safe.
void note_snapshot_used(const std::string& path);

// The files ending in ".snap" in the directories of the snapshots used so far that no check used,
// as paths joined from their directory, sorted; a directory that cannot be read adds nothing.
std::vector<std::string> unused_snapshot_files();

}  // namespace harness
