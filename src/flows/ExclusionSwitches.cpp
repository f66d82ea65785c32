/*
 * Works out what a backup leaves out, in two forms. Unticked items turn into kinds and then into
 * name patterns, while the program's own folders turn into paths relative to the profiles folder.
 */
#include "flows/ExclusionSwitches.h"

#include "platform/FileOps.h"
#include "platform/Paths.h"
#include "platform/PendingFile.h"
#include "restore/RestoreWorkPaths.h"

#include <filesystem>

namespace flows {

std::vector<firefox::ItemKind> LeftOut(const std::vector<ItemCheckBox>& items) {
    std::vector<firefox::ItemKind> leftOut;
    for (const ItemCheckBox& item : items)
        if (!item.ticked)
            leftOut.push_back(item.kind);
    return leftOut;
}

ExclusionSwitches ExclusionPatterns(const std::vector<firefox::ItemKind>& leftOut) {
    ExclusionSwitches patterns;
    for (const firefox::ItemKind kind : leftOut) {
        const auto& own = firefox::ItemOf(kind).patterns;
        patterns.insert(patterns.end(), own.begin(), own.end());
    }
    return patterns;
}

ExclusionSwitches OwnFoldersIn(const std::u16string& profilesFolder) {
    namespace fs = std::filesystem;
    fs::path profiles;
    try {
        // Links are resolved here and for each pending folder below, because the later comparison
        // looks at the path text alone. If this fails, no folder is excluded.
        profiles = restore::ResolvedProfiles(profilesFolder);
    } catch (const platform::FileOpError&) {
        return {};
    }
    std::vector<fs::path> own{restore::WorkPathsOf(profiles).work};
    for (const std::u16string& folder : platform::RecordedPendingFolders()) {
        std::error_code error;
        // The weak form also accepts a path whose last parts do not exist; a folder that still
        // gives an error is skipped.
        const fs::path resolved = fs::weakly_canonical(platform::ToPath(folder), error);
        if (!error)
            own.push_back(resolved);
    }
    ExclusionSwitches paths;
    for (const fs::path& folder : own) {
        // With profiles in /p, /p/work gives "work" and is kept, while /q/work gives "../q/work"
        // and is dropped. An empty result means the paths share no root, and "." is the profiles
        // folder itself, which must not be excluded from its own backup.
        const fs::path inside = folder.lexically_relative(profiles);
        if (!inside.empty() && *inside.begin() != ".." && inside != ".")
            paths.push_back(platform::FromPath(inside));
    }
    return paths;
}

} // namespace flows
