#include "flows/ExclusionSwitches.h"

#include "flows/Trim.h"
#include "platform/FileOps.h"
#include "platform/Paths.h"
#include "platform/PendingFile.h"
#include "restore/RestoreWorkPaths.h"

#include <filesystem>

namespace flows {

ExclusionSwitches ExclusionPatterns(const std::vector<firefox::BackupItem>& items) {
    ExclusionSwitches patterns;
    for (const firefox::BackupItem& item : items) {
        if (!item.isCheckBox || item.ticked)
            continue;
        std::u16string remaining = Trim(item.hint);
        while (!remaining.empty()) {
            std::u16string piece;
            const auto comma = remaining.find(u',');
            if (comma == std::u16string::npos) {
                piece = std::move(remaining);
                remaining.clear();
            } else {
                piece = remaining.substr(0, comma);
                remaining.erase(0, comma + 1);
            }
            if (piece.empty())
                break;
            patterns.push_back(std::move(piece));
        }
    }
    return patterns;
}

ExclusionSwitches OwnFoldersIn(const std::u16string& profilesFolder) {
    namespace fs = std::filesystem;
    fs::path profiles;
    try {
        profiles = restore::ResolvedProfiles(profilesFolder);
    } catch (const platform::FileOpError&) {
        return {};
    }
    std::vector<fs::path> own{restore::WorkPathsOf(profiles).work};
    for (const std::u16string& folder : platform::RecordedPendingFolders()) {
        std::error_code error;
        const fs::path resolved = fs::weakly_canonical(platform::ToPath(folder), error);
        if (!error)
            own.push_back(resolved);
    }
    ExclusionSwitches paths;
    for (const fs::path& folder : own) {
        const fs::path inside = folder.lexically_relative(profiles);
        if (!inside.empty() && *inside.begin() != ".." && inside != ".")
            paths.push_back(platform::FromPath(inside));
    }
    return paths;
}

} // namespace flows
