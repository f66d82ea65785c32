#pragma once
// The program's own folder for what must outlive a run, such as the record
// of a folder that a killed run would leave: on Linux
// $XDG_STATE_HOME/corvane-tool (by default ~/.local/state/corvane-tool), on
// Windows %LOCALAPPDATA%\Corvane Tool.

#include <filesystem>
#include <vector>

namespace platform {

// Whether it exists or not; empty when there is no home to put it in.
std::filesystem::path StateFolder();

// Makes `folder` and whatever of its parents is missing, and returns the
// folders it made, innermost first, so that whoever made them can remove
// them again once they are empty. Errors are left to the folder's first use.
std::vector<std::filesystem::path> MakeFolders(const std::filesystem::path& folder);
// The same, but when the folder is not there afterwards, what was made goes
// again and FileOpError (FileOps.h) says why.
std::vector<std::filesystem::path> MakeFoldersOrThrow(const std::filesystem::path& folder);
// Removes the folders MakeFolders made, innermost first, when empty.
void RemoveMadeFolders(const std::vector<std::filesystem::path>& made) noexcept;

} // namespace platform
