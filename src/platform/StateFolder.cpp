#include "platform/StateFolder.h"

namespace platform {

std::vector<std::filesystem::path> MakeFolders(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> made;
    std::error_code ignored;
    for (std::filesystem::path missing = folder;
         missing.has_relative_path() && !std::filesystem::exists(missing, ignored);
         missing = missing.parent_path())
        made.push_back(missing);
    std::filesystem::create_directories(folder, ignored);
    return made;
}

} // namespace platform
