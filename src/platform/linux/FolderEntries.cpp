/*
 * Reads a folder into a list of names and types, sorted by name. ForEachEntry walks the open
 * listing; the type comes from the entry itself, or from fstatat and TypeOfMode where the entry
 * lacks it. Errors travel as errno numbers until the listing is closed, and only then become a
 * FileOpError.
 */
#include "platform/FolderEntries.h"

#include "platform/FileOps.h"
#include "platform/linux/FolderListing.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace platform {

namespace fs = std::filesystem;

namespace {

fs::file_type TypeOfDirent(unsigned char type) {
    switch (type) {
    case DT_REG:
        return fs::file_type::regular;
    case DT_DIR:
        return fs::file_type::directory;
    case DT_LNK:
        return fs::file_type::symlink;
    case DT_FIFO:
        return fs::file_type::fifo;
    case DT_SOCK:
        return fs::file_type::socket;
    case DT_CHR:
        return fs::file_type::character;
    case DT_BLK:
        return fs::file_type::block;
    default:
        // Makes ReadFolder ask for the entry's status.
        return fs::file_type::unknown;
    }
}

fs::file_type TypeOfMode(mode_t mode) {
    if (S_ISREG(mode))
        return fs::file_type::regular;
    if (S_ISDIR(mode))
        return fs::file_type::directory;
    if (S_ISLNK(mode))
        return fs::file_type::symlink;
    if (S_ISFIFO(mode))
        return fs::file_type::fifo;
    if (S_ISSOCK(mode))
        return fs::file_type::socket;
    if (S_ISCHR(mode))
        return fs::file_type::character;
    if (S_ISBLK(mode))
        return fs::file_type::block;
    return fs::file_type::unknown;
}

} // namespace

std::vector<FolderEntry> ReadFolder(const fs::path& folder) {
    DIR* listing = ::opendir(folder.c_str());
    if (!listing)
        throw FileOpError::About("Cannot read folder", folder,
                                 std::error_code(errno, std::generic_category()));
    std::vector<FolderEntry> entries;
    // The callback returns an error number, since a throw from it would skip closedir.
    const int error = ForEachEntry(listing, [&](const dirent& entry) {
        fs::file_type type = TypeOfDirent(entry.d_type);
        // Some file systems leave the type out of the folder's list.
        if (type == fs::file_type::unknown) {
            struct stat status {};
            // Looked up relative to the open folder, so it still works if the folder is renamed
            // meanwhile. A symlink is not followed, to match DT_LNK.
            if (::fstatat(::dirfd(listing), entry.d_name, &status, AT_SYMLINK_NOFOLLOW) != 0)
                return errno == ENOENT ? 0 : errno; // gone since the list was read: skipped
            type = TypeOfMode(status.st_mode);
        }
        entries.push_back({entry.d_name, type});
        return 0;
    });
    ::closedir(listing);
    if (error)
        throw FileOpError::About("Cannot read folder", folder,
                                 std::error_code(error, std::generic_category()));
    // readdir promises no order; sorting makes the result the same for the same entries.
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    return entries;
}

} // namespace platform
