#pragma once

#include <filesystem>
#include <vector>

namespace platform {

// One entry of a folder, with its own type: a link is a link, whatever it
// points to.
struct FolderEntry {
    std::filesystem::path name;
    std::filesystem::file_type type = std::filesystem::file_type::unknown;
};

// The folder's entries, sorted by name. The types come with the names where
// the system gives them (Linux file systems do), so a walk of a large tree
// costs one read of each folder instead of one look at each entry. Throws
// FileOpError when the folder cannot be read.
std::vector<FolderEntry> ReadFolder(const std::filesystem::path& folder);

} // namespace platform
