#pragma once
// What the parts of the pending file on Linux share: the names of what a
// run makes, and what a terminating signal removes on the program's way out.

#include <filesystem>
#include <string>
#include <vector>

namespace platform::pending {

// The mark a run puts in its pending folder, the first line of a record,
// and how a pending folder's name begins.
inline constexpr char kMark[] = ".corvane-pending";
inline constexpr char kRecordHeader[] = "corvane-tool pending folder 1\n";
inline constexpr char kFolderPrefix[] = ".corvane-";

// From now on a terminating signal (SIGTERM, SIGINT, SIGHUP) ends the
// running child and removes what Publish names before the program ends.
// Installed once, and only where a signal still has its default action.
void InstallTerminationHandlers();

// What the handler removes: the folder, then, when it is gone, its record
// (null: none) and the state folders made for the record (outermost first).
void Publish(const std::string& folder, const std::filesystem::path* record,
             const std::vector<std::filesystem::path>& made);
// Nothing to remove any more.
void Unpublish();

} // namespace platform::pending
