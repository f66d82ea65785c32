/*
 * Carries out file operations with direct system calls and turns their failures into FileOpError.
 * The calls that change something pass a FailurePoint before they touch the disk. Both durable
 * writes open through OpenOrThrow and hand the descriptor to WriteAllAndSync, which closes it.
 * FileHold owns a locked descriptor, and the lock lasts until that is closed.
 */
#include "platform/FileOps.h"

#include "platform/ChildrenHold.h"
#include "platform/FailurePoint.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace platform {

namespace {

// Has to be called before anything else that may change errno, close included.
std::error_code LastError() {
    return {errno, std::generic_category()};
}

int OpenOrThrow(const std::filesystem::path& path, int flags, const char* what) {
    // O_CLOEXEC keeps the descriptor out of programs started later. The mode 0600 matters only
    // when O_CREAT makes the file.
    const int file = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, 0600);
    if (file < 0)
        throw FileOpError::About(what, path, LastError());
    return file;
}

// Takes over `file` and closes it on success and on failure alike, so the caller must not use it
// again.
void WriteAllAndSync(const std::filesystem::path& path, int file, std::string_view bytes) {
    while (!bytes.empty()) {
        // May write fewer bytes than asked; the loop goes on with the rest.
        const ssize_t written = ::write(file, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // A write of 0 bytes sets no errno, so a general I/O error stands for it.
            const std::error_code error =
                written < 0 ? LastError() : std::make_error_code(std::errc::io_error);
            ::close(file);
            throw FileOpError::About("Cannot write file", path, error);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    if (::fsync(file) != 0) {
        const std::error_code error = LastError();
        ::close(file);
        throw FileOpError::About("Cannot write file", path, error);
    }
    // Closing can still report a failed write. It is not tried again, as Linux has freed the
    // descriptor by then.
    if (::close(file) != 0)
        throw FileOpError::About("Cannot write file", path, LastError());
}

} // namespace

std::string FileOpError::DisplayName(const std::filesystem::path& path) {
    return path.native();
}

std::uint64_t FreeSpace(const std::filesystem::path& folder) {
    struct statvfs info {};
    if (::statvfs(folder.c_str(), &info) != 0)
        throw FileOpError::About("Cannot take the free space of", folder, LastError());
    // The blocks open to ordinary users, without the reserve for root, times the block size: 1000
    // blocks of 4096 bytes give 4096000. The cast makes the product 64 bits wide.
    return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

void CreatePrivateFolder(const std::filesystem::path& folder) {
    FailurePoint::Pass("Cannot create folder", folder);
    // A folder that is already there is an error too, so success means that this call made it.
    if (::mkdir(folder.c_str(), 0700) != 0)
        throw FileOpError::About("Cannot create folder", folder, LastError());
}

void MoveNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
    FailurePoint::Pass("Cannot move", from);
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return;
    // File systems without RENAME_NOREPLACE: look, then rename.
    if (errno == EINVAL || errno == ENOSYS) {
        // lstat, so that a dangling symlink also counts as existing. Each way to fail leaves its
        // reason in errno for the throw below: EEXIST, or what lstat or rename set.
        struct stat existing {};
        if (::lstat(to.c_str(), &existing) == 0)
            errno = EEXIST;
        else if (errno == ENOENT && ::rename(from.c_str(), to.c_str()) == 0)
            return;
    }
    throw FileOpError::About("Cannot move", from, LastError());
}

void WriteFileDurably(const std::filesystem::path& file, std::string_view bytes) {
    FailurePoint::Pass("Cannot write file", file);
    // Syncs the file's content only; the entry of a new file in its folder is synced by
    // SyncFolder.
    WriteAllAndSync(file, OpenOrThrow(file, O_WRONLY | O_CREAT | O_TRUNC, "Cannot create file"),
                    bytes);
}

void AppendFileDurably(const std::filesystem::path& file, std::string_view bytes) {
    FailurePoint::Pass("Cannot write file", file);
    // Without O_CREAT, so a missing file is an error and is not started anew.
    WriteAllAndSync(file, OpenOrThrow(file, O_WRONLY | O_APPEND, "Cannot open file"), bytes);
}

bool IsMountPoint(const std::filesystem::path& folder) {
    struct stat own {};
    struct stat parent {};
    if (::lstat(folder.c_str(), &own) != 0 || !S_ISDIR(own.st_mode))
        return false;
    // A folder on another device than its parent is where a file system is mounted. The root is
    // its own parent and gives false.
    if (::stat(folder.parent_path().c_str(), &parent) != 0)
        return false;
    return own.st_dev != parent.st_dev;
}

bool SameFileSystem(const std::filesystem::path& a, const std::filesystem::path& b) {
    struct stat first {};
    struct stat second {};
    // When either path can't be read the answer is false.
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev;
}

FolderRights RightsOver(const std::filesystem::path& folder) {
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0)
        throw FileOpError::About("Cannot read", folder, LastError());
    FolderRights rights;
    // AT_EACCESS asks for the effective user, the one that the later changes are made as.
    rights.changeEntries = ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
    // Only root or the owner may change a folder's mode.
    rights.changeMode = ::geteuid() == 0 || ::geteuid() == info.st_uid;
    struct passwd entry {};
    struct passwd* found = nullptr;
    // Holds the strings that `entry` points to. If they don't fit, or the user has no entry, the
    // number stands for the name.
    char names[4096];
    if (::getpwuid_r(info.st_uid, &entry, names, sizeof names, &found) == 0 && found)
        rights.owner = found->pw_name;
    else
        rights.owner = std::to_string(info.st_uid);
    return rights;
}

void SyncFolder(const std::filesystem::path& folder) {
    FailurePoint::Pass("Cannot write folder", folder);
    const int file = OpenOrThrow(folder, O_RDONLY | O_DIRECTORY, "Cannot open folder");
    const bool synced = ::fsync(file) == 0;
    // Taken before close can change errno; it means something only when the sync failed.
    const std::error_code error = LastError();
    ::close(file);
    if (!synced)
        throw FileOpError::About("Cannot write folder", folder, error);
}

std::optional<FileHold> FileHold::TryTake(const std::filesystem::path& file) {
    const int handle = OpenOrThrow(file, O_RDWR | O_CREAT, "Cannot open file");
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    // The lock belongs to this open file and not to the process, so a second TryTake in the same
    // program is refused as well.
    if (::fcntl(handle, F_OFD_SETLK, &whole) != 0) {
        const std::error_code error = LastError();
        ::close(handle);
        // Either error means that another holder has the lock, which is an answer and not a
        // failure.
        if (error == std::errc::resource_unavailable_try_again ||
            error == std::errc::permission_denied)
            return std::nullopt;
        throw FileOpError::About("Cannot lock file", file, error);
    }
    return FileHold(handle);
}

FileHold::FileHold(FileHold&& other) noexcept : handle_(other.handle_) {
    // Leaves one owner, so the descriptor is closed once.
    other.handle_ = -1;
}

FileHold::~FileHold() {
    Release();
}

void FileHold::ShareWithChildren() {
    platform::ShareWithChildren(handle_);
}

void FileHold::Release() noexcept {
    if (handle_ >= 0) {
        // Before the close, after which the system may give the same number to another file.
        StopSharingWithChildren(handle_);
        ::close(static_cast<int>(handle_));
    }
    // Makes a second call, such as the destructor's, do nothing.
    handle_ = -1;
}

bool FolderWritable(const std::filesystem::path& folder) {
    // Making a file takes writing and entering the folder.
    return ::access(folder.c_str(), W_OK | X_OK) == 0;
}

} // namespace platform
