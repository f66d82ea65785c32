/*
 * Identifies a file by device and inode number, joined by a colon; a symlink, a non-regular file
 * or another user's file gives nothing.
 */
#include "platform/FileIdentity.h"

#include <sys/stat.h>
#include <unistd.h>

namespace platform {

std::optional<std::string> OwnFileIdentity(const std::filesystem::path& file) {
    struct stat status {};
    if (::lstat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_uid != ::geteuid())
        return std::nullopt;
    return std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
}

} // namespace platform
