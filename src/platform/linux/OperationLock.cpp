#include "platform/OperationLock.h"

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
    return state.empty() ? state : state / "operation.lock";
}

} // namespace

std::optional<OperationLock> OperationLock::TryTake() {
    const std::filesystem::path file = LockFile();
    if (file.empty())
        return OperationLock(-1, {});
    // The holder removes the file as it lets go, and the last one the
    // folder: a lock taken on a file no longer under its name is taken anew.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::vector<std::filesystem::path> made = MakeFolders(file.parent_path());
        const int handle = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (handle < 0) {
            if (errno == ENOENT)
                continue;
            return OperationLock(-1, {}); // a state folder that cannot be used
        }
        if (::flock(handle, LOCK_EX | LOCK_NB) != 0) {
            ::close(handle);
            return std::nullopt;
        }
        struct stat held {};
        struct stat named {};
        if (::fstat(handle, &held) == 0 && ::stat(file.c_str(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino)
            return OperationLock(handle, made);
        ::close(handle);
    }
    return OperationLock(-1, {});
}

OperationLock::OperationLock(OperationLock&& other) noexcept
    : handle_(other.handle_), made_(std::move(other.made_)) {
    other.handle_ = -1;
}

OperationLock::~OperationLock() {
    if (handle_ < 0)
        return;
    const std::filesystem::path file = LockFile();
    ::unlink(file.c_str());
    ::close(static_cast<int>(handle_));
    // When nothing else is in them.
    ::rmdir(file.parent_path().c_str());
    for (const std::filesystem::path& folder : made_)
        ::rmdir(folder.c_str());
}

} // namespace platform
