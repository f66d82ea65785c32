#include "platform/FolderEntries.h"

#include "platform/FileOps.h"

#include <algorithm>

namespace platform {

namespace fs = std::filesystem;

// The runtime's folder reading and file status take long paths here (see
// LongPaths.cpp); the type is looked up for each entry.
std::vector<FolderEntry> ReadFolder(const fs::path& folder) {
    std::vector<FolderEntry> entries;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const fs::file_type type = it->symlink_status(error).type();
        if (error)
            break;
        entries.push_back({it->path().filename(), type});
    }
    if (error)
        throw FileOpError::About("Cannot read folder", folder, error);
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    return entries;
}

} // namespace platform
