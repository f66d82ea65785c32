#pragma once
// Where a restore works: the profiles folder, and beside it the work folder
// with its staging, undo, journal and lock (the layout is described in
// RestoreTransaction.h).

#include <filesystem>
#include <string>

namespace restore {

struct Places {
    std::filesystem::path profiles;
    std::filesystem::path work;
    std::filesystem::path staging;
    std::filesystem::path undo;
    std::filesystem::path journal;
    std::filesystem::path lock;
    // Files for the profiles folder's parent, and what they replaced there.
    std::filesystem::path beside;
    std::filesystem::path besideUndo;
    // Marks a work folder whose restore was settled and told: what stays in
    // it is only what could not be removed.
    std::filesystem::path left;
};

// The profiles folder as an absolute path, a link to it followed, so that
// the work folder lies beside the real folder. Throws platform::FileOpError
// when the path has no parent to work in.
std::filesystem::path ResolvedProfiles(const std::u16string& profilesFolder);

// The work folder's name inside a profiles folder that is a mount point;
// the swap leaves an entry of that name alone.
inline constexpr char kInnerWorkFolder[] = ".corvane-restore";

Places PlacesOf(const std::filesystem::path& profiles);

} // namespace restore
