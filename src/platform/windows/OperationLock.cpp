/*
 * Lets one run at a time hold the program's lock, an open file in the state folder. TryTake
 * returns the lock, nothing when another holds it, or throws on other errors. The object owns the
 * handle and the list of folders made for it, and its destructor gives up both.
 */
#include "platform/OperationLock.h"

#include "platform/ChildrenHold.h"
#include "platform/FileOps.h"
#include "platform/StateFolder.h"

#include <filesystem>
#include <windows.h>

namespace platform {

std::optional<OperationLock> OperationLock::TryTake() {
    const std::filesystem::path state = StateFolder();
    if (state.empty())
        throw FileOpError("There is no local application data folder to keep the program's "
                          "state in.",
                          std::make_error_code(std::errc::no_such_file_or_directory));
    const std::filesystem::path file = state / L"operation.lock";
    // Starts as the error that is retried, so the first attempt runs. A run that is ending may
    // remove the state folder between its making here and the opening of the file.
    DWORD error = ERROR_PATH_NOT_FOUND;
    for (int attempt = 0; attempt < 100 && error == ERROR_PATH_NOT_FOUND; ++attempt) {
        const std::vector<std::filesystem::path> made = MakeFoldersOrThrow(state);
        // Share mode 0 refuses every second open, and the system deletes the file once its last
        // handle closes.
        const HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0,
                                          nullptr, OPEN_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            // A child still dying after a kill keeps another copy out.
            ShareWithChildren(reinterpret_cast<std::intptr_t>(handle));
            return OperationLock(reinterpret_cast<std::intptr_t>(handle), made);
        }
        error = GetLastError();
        if (error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED)
            return std::nullopt;
        if (error != ERROR_PATH_NOT_FOUND)
            RemoveMadeFolders(made);
    }
    throw FileOpError::About("Cannot open file", file,
                             std::error_code(static_cast<int>(error), std::system_category()));
}

OperationLock::OperationLock(OperationLock&& other) noexcept
    : handle_(other.handle_), made_(std::move(other.made_)) {
    // -1 marks a lock that was moved from, whose destructor then does nothing.
    other.handle_ = -1;
}

OperationLock::~OperationLock() {
    if (handle_ == -1)
        return;
    StopSharingWithChildren(handle_);
    // Closing comes first, since the lock file would keep its folder from being removed;
    // RemoveDirectoryW fails on a folder that is not empty.
    CloseHandle(reinterpret_cast<HANDLE>(handle_));
    // When nothing else is in them.
    RemoveDirectoryW(StateFolder().c_str());
    for (const std::filesystem::path& folder : made_)
        RemoveDirectoryW(folder.c_str());
}

} // namespace platform
