/*
 * Looks at and changes the disk for a restore, turning std::error_code results into FileOpError
 * with the path at fault. TypeOf is the base of the other checks: it looks at a link itself, not
 * at its target, and Exists, SetMode and CopyTree rely on that. Changes ask FailurePoint first, so
 * a refusal comes before the disk is touched. The two removals are noexcept and report by their
 * result instead of throwing.
 */
#include "restore/RestoreFiles.h"

#include "platform/FailurePoint.h"
#include "platform/FileChanges.h"
#include "platform/FileOps.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace restore {

namespace fs = std::filesystem;
using platform::FailurePoint;
using platform::FileOpError;

fs::file_type TypeOf(const fs::path& path) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    // The type is tested and not the error, because a path with nothing there may set the error
    // too. That case returns not_found, which Exists needs.
    if (status.type() == fs::file_type::none)
        throw FileOpError::About("Cannot read", path, error);
    return status.type();
}

bool Exists(const fs::path& path) {
    return TypeOf(path) != fs::file_type::not_found;
}

fs::perms ModeOf(const fs::path& path) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    // Unlike in TypeOf, a missing path throws here, as it has no mode to give.
    if (error)
        throw FileOpError::About("Cannot read", path, error);
    return status.permissions() & fs::perms::mask;
}

std::vector<fs::path> SortedNames(const fs::path& folder) {
    std::vector<fs::path> names;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        names.push_back(it->path().filename());
    // An error ends the loop early, so it is checked before returning: a partial list never passes
    // for the whole folder.
    if (error)
        throw FileOpError::About("Cannot read folder", folder, error);
    std::sort(names.begin(), names.end());
    return names;
}

std::string ReadWholeFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), {}};
    // An empty file passes this test and gives an empty string; a file that did not open throws.
    if (!in.is_open() || (!in.good() && !in.eof()))
        throw FileOpError::About("Cannot read", file, std::make_error_code(std::errc::io_error));
    return bytes;
}

void SetMode(const fs::path& folder, fs::perms mode) {
    // A link to a folder is refused here, so the mode of a folder elsewhere is not changed through
    // it.
    if (TypeOf(folder) != fs::file_type::directory)
        throw FileOpError::About("Cannot change the mode of", folder,
                                 std::make_error_code(std::errc::not_a_directory));
    FailurePoint::Pass("Cannot change the mode of", folder);
    std::error_code error;
    platform::SetPermissions(folder, mode, error);
    if (error)
        throw FileOpError::About("Cannot change the mode of", folder, error);
}

void CreateFolders(const fs::path& folder) {
    FailurePoint::Pass("Cannot create folder", folder);
    std::error_code error;
    platform::MakeFolders(folder, error);
    if (error)
        throw FileOpError::About("Cannot create folder", folder, error);
}

void CopyTree(const fs::path& from, const fs::path& to) {
    FailurePoint::Pass("Cannot copy", to);
    std::error_code error;
    const fs::file_type type = TypeOf(from);
    if (type == fs::file_type::directory) {
        // Open to its owner while it fills; its own mode and time come last.
        platform::MakeFolder(to, error);
        if (!error)
            platform::SetPermissions(to, fs::perms::owner_all, error);
        if (!error)
            for (const fs::path& name : SortedNames(from))
                CopyTree(from / name, to / name);
    } else if (type == fs::file_type::symlink) {
        // The link is made again with the same target text. Not following it keeps the recursion
        // from looping or pulling in a tree from elsewhere.
        fs::copy_symlink(from, to, error);
    } else if (type == fs::file_type::regular) {
        platform::CopyFileBytes(from, to, error);
    } else {
        // Devices, pipes and sockets end here, and so does a source that does not exist.
        error = std::make_error_code(std::errc::operation_not_supported);
    }
    // Adding entries changes a folder's write time, and its own mode may forbid writing, so both
    // are set after the children: a source folder with mode 0555 is 0700 while it fills and 0555
    // at the end. Links are left out because last_write_time would follow them and read the
    // target's time.
    if (!error && type != fs::file_type::symlink) {
        const fs::file_time_type time = fs::last_write_time(from, error);
        if (!error)
            platform::SetWriteTime(to, time, error);
        if (!error)
            platform::SetPermissions(to, ModeOf(from), error);
    }
    if (error)
        throw FileOpError::About("Cannot copy", to, error);
}

namespace {

// An error the failure point gives instead of a removal.
bool Refused(const fs::path& path, std::error_code& error) noexcept {
    // The failure point refuses by throwing. The callers are noexcept, so an exception getting
    // past them would end the program; it becomes an error code here.
    try {
        FailurePoint::Pass("Cannot remove", path);
    } catch (const FileOpError& refusal) {
        error = refusal.Code();
        return true;
    }
    return false;
}

} // namespace

bool Remove(const fs::path& path, std::error_code& error) noexcept {
    // A refusal has already filled in the error, and the short circuit then leaves the entry
    // alone.
    return !Refused(path, error) && platform::RemoveEntry(path, error);
}

bool RemoveAll(const fs::path& path) noexcept {
    std::error_code error;
    if (Refused(path, error))
        return false;
    return platform::RemoveTree(path, error);
}

} // namespace restore
