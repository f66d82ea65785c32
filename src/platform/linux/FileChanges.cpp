/*
 * Makes changes to files and folders through std::filesystem, with the system's failures given
 * back in `error` instead of thrown.
 */
#include "platform/FileChanges.h"

namespace platform {

namespace fs = std::filesystem;

bool RemoveEntry(const fs::path& path, std::error_code& error) noexcept {
    // A missing entry gives false without an error; a folder that is not empty gives an error.
    return fs::remove(path, error);
}

bool MakeFolder(const fs::path& folder, std::error_code& error) {
    return fs::create_directory(folder, error);
}

void MakeFolders(const fs::path& folder, std::error_code& error) {
    fs::create_directories(folder, error);
}

void CopyFileBytes(const fs::path& from, const fs::path& to, std::error_code& error) {
    // With `none`, an existing target is an error and is not overwritten.
    fs::copy_file(from, to, fs::copy_options::none, error);
}

void SetWriteTime(const fs::path& path, fs::file_time_type time, std::error_code& error) {
    fs::last_write_time(path, time, error);
}

void SetPermissions(const fs::path& path, fs::perms mode, std::error_code& error) {
    fs::permissions(path, mode, fs::perm_options::replace, error);
}

} // namespace platform
