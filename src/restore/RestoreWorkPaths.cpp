/*
 * Resolves the given folder to one absolute path, then derives the work paths from it by joining
 * names, creating nothing on the disk.
 */
#include "restore/RestoreWorkPaths.h"

#include "platform/FileOps.h"
#include "platform/Paths.h"

namespace restore {

namespace fs = std::filesystem;

fs::path ResolvedProfiles(const std::u16string& profilesFolder) {
    const fs::path given = platform::ToPath(profilesFolder);
    std::error_code error;
    fs::path resolved = fs::weakly_canonical(given, error);
    // The fallback overwrites the first error, so the check further down sees only a failure of
    // the fallback.
    if (error)
        resolved = fs::absolute(given, error).lexically_normal();
    // A trailing slash leaves an empty last name: /a/b/ becomes /a/b. A bare root stays nameless
    // and is refused next.
    if (!resolved.has_filename())
        resolved = resolved.parent_path();
    if (error || !resolved.has_filename() || !resolved.has_parent_path())
        throw platform::FileOpError::About("Cannot restore into", given,
                                           std::make_error_code(std::errc::invalid_argument));
    return resolved;
}

WorkPaths WorkPathsOf(const fs::path& profiles) {
    // Renames stay within one file system: a profiles folder that has one of
    // its own holds its work folder itself.
    fs::path work;
    if (platform::IsMountPoint(profiles)) {
        work = profiles / kInnerWorkFolder;
    } else {
        fs::path name = ".";
        // Appending with += adds no separator: /a/b gives /a/.b.corvane-restore.
        name += profiles.filename();
        name += ".corvane-restore";
        work = profiles.parent_path() / name;
    }
    // Filled by position, so the order must match the fields of WorkPaths.
    return {profiles,         work,          work / "staging", work / "undo",
            work / "journal", work / "lock", work / "beside",  work / "beside-undo",
            work / "left"};
}

} // namespace restore
