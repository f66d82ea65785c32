#pragma once
// Where a backup file may be written, checked before any question is asked
// and before anything is written. The Backup button and the daily backup's
// set-up ask the same questions of a name.

#include <optional>
#include <string>

namespace flows {

// The folder the backup file goes into, as a full path, for messages.
std::u16string BackupFolderOf(const std::u16string& fileName);

// Why no file can be made under that name: a name Windows refuses, a folder
// that is not there, or one the user may not write in. Nothing when none
// stands in the way.
std::optional<std::u16string> BackupPlaceRefusal(const std::u16string& fileName);

// `path` is `folder` itself or lies somewhere inside it, links in either
// followed as far as they exist (a file still to be made counts by its
// folder). On Windows names compare without regard to case.
bool LiesInside(const std::u16string& path, const std::u16string& folder);

} // namespace flows
