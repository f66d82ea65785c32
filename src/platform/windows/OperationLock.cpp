#include "platform/OperationLock.h"

#include "platform/StateFolder.h"

#include <filesystem>
#include <windows.h>

namespace platform {

std::optional<OperationLock> OperationLock::TryTake() {
    const std::filesystem::path state = StateFolder();
    if (state.empty())
        return OperationLock(-1, {});
    const std::filesystem::path file = state / L"operation.lock";
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::vector<std::filesystem::path> made = MakeFolders(state);
        const HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0,
                                          nullptr, OPEN_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (handle != INVALID_HANDLE_VALUE)
            return OperationLock(reinterpret_cast<std::intptr_t>(handle), made);
        const DWORD error = GetLastError();
        if (error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED)
            return std::nullopt;
        if (error != ERROR_PATH_NOT_FOUND)
            return OperationLock(-1, {}); // a state folder that cannot be used
    }
    return OperationLock(-1, {});
}

OperationLock::OperationLock(OperationLock&& other) noexcept
    : handle_(other.handle_), made_(std::move(other.made_)) {
    other.handle_ = -1;
}

OperationLock::~OperationLock() {
    if (handle_ == -1)
        return;
    CloseHandle(reinterpret_cast<HANDLE>(handle_));
    // When nothing else is in them.
    RemoveDirectoryW(StateFolder().c_str());
    for (const std::filesystem::path& folder : made_)
        RemoveDirectoryW(folder.c_str());
}

} // namespace platform
