#pragma once
// The paths a restore works with: the profiles folder, and beside it the
// work folder with its staging, undo, journal and lock (the layout is
// described in RestoreTransaction.h). The names on the disk stay those that
// earlier versions wrote, so that a start finds what they left.

#include <filesystem>
#include <string>

namespace restore {

struct WorkPaths {
    std::filesystem::path profiles;
    std::filesystem::path work;
    std::filesystem::path staging;
    std::filesystem::path undo;
    std::filesystem::path journal;
    std::filesystem::path lock;
    // Files for the profiles folder's parent, and what they replaced there
    // (on the disk "beside" and "beside-undo").
    std::filesystem::path parentStaging;
    std::filesystem::path parentUndo;
    // Marks a work folder whose restore ended and was told: what stays in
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

WorkPaths WorkPathsOf(const std::filesystem::path& profiles);

} // namespace restore
