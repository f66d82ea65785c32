/*
 * Keeps two copies of the program from working at once, by an flock on a file in the state folder.
 * TryTake makes the folder and the file, locks it and checks that it is still the one under that
 * name. The destructor removes the file and then the folders that are empty, which is why TryTake
 * must expect either to vanish between its steps.
 */
#include "platform/OperationLock.h"

#include "platform/ChildrenHold.h"
#include "platform/FileOps.h"
#include "platform/StateFolder.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

std::filesystem::path LockFile() {
    const std::filesystem::path state = StateFolder();
    // Stays empty without a home; joining would give a relative path in the current folder.
    return state.empty() ? state : state / "operation.lock";
}

std::error_code LastError() {
    return {errno, std::generic_category()};
}

} // namespace

std::optional<OperationLock> OperationLock::TryTake() {
    const std::filesystem::path file = LockFile();
    if (file.empty())
        throw FileOpError("There is no home folder (HOME) to keep the program's state in.",
                          std::make_error_code(std::errc::no_such_file_or_directory));
    // The holder removes the file as it lets go, and the last one the
    // folder: a lock taken on a file no longer under its name is taken anew.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::vector<std::filesystem::path> made = MakeFoldersOrThrow(file.parent_path());
        // With O_NOFOLLOW a symlink under this name is an error and is not opened.
        const int handle = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (handle < 0) {
            const std::error_code error = LastError();
            // The folder went away after it was made, as a holder let go; the next attempt makes
            // it again.
            if (error == std::errc::no_such_file_or_directory)
                continue;
            RemoveMadeFolders(made);
            throw FileOpError::About("Cannot open file", file, error);
        }
        if (::flock(handle, LOCK_EX | LOCK_NB) != 0) {
            const std::error_code error = LastError();
            ::close(handle);
            // Another holder has the lock: LOCK_NB reports this at once instead of waiting.
            if (error == std::errc::resource_unavailable_try_again)
                return std::nullopt;
            throw FileOpError::About("Cannot lock file", file, error);
        }
        struct stat held {};
        struct stat named {};
        // If the holder unlinks the file between our open and our flock, we lock a file without a
        // name, while another copy could create and lock a new one. Equal device and inode numbers
        // rule that out.
        if (::fstat(handle, &held) == 0 && ::stat(file.c_str(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
            // A child still dying after a kill keeps another copy out.
            ShareWithChildren(handle);
            return OperationLock(handle, made);
        }
        ::close(handle);
    }
    throw FileOpError::About("Cannot lock file", file,
                             std::make_error_code(std::errc::device_or_resource_busy));
}

OperationLock::OperationLock(OperationLock&& other) noexcept
    : handle_(other.handle_), made_(std::move(other.made_)) {
    // Keeps the moved-from object's destructor from removing the file.
    other.handle_ = -1;
}

OperationLock::~OperationLock() {
    if (handle_ < 0)
        return;
    // The file is unlinked while the lock is still held, so the name can't yet belong to another
    // holder's new file.
    const std::filesystem::path file = LockFile();
    ::unlink(file.c_str());
    StopSharingWithChildren(handle_);
    ::close(static_cast<int>(handle_));
    // When nothing else is in them.
    ::rmdir(file.parent_path().c_str());
    RemoveMadeFolders(made_);
}

} // namespace platform
