/*
 * Makes single changes to files and folders through the Win32 calls, giving each path to the
 * system in the form LongForm returns. Every function reports through its error_code, cleared on
 * success. RemoveEntry and MakeFolder also return whether they themselves changed anything, so
 * false with a clear error means there was nothing to do. MakeFolders builds on MakeFolder; the
 * others stand alone.
 */
#include "platform/FileChanges.h"

#include "platform/Paths.h"

#include <chrono>
#include <windows.h>

namespace platform {

namespace fs = std::filesystem;

namespace {

// Must run before any other system call, which could overwrite the thread's last error.
std::error_code LastError() {
    return {static_cast<int>(::GetLastError()), std::system_category()};
}

bool Missing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

} // namespace

// An entry that is already gone gives false with no error. A folder must be empty, since
// RemoveDirectoryW does not descend.
bool RemoveEntry(const fs::path& path, std::error_code& error) noexcept {
    const std::wstring form = LongForm(path.native());
    const DWORD attributes = ::GetFileAttributesW(form.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        if (Missing(::GetLastError()))
            error.clear();
        else
            error = LastError();
        return false;
    }
    // A junction or a folder's link is a folder to the system: removed as itself.
    const bool removed = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? ::RemoveDirectoryW(form.c_str())
                                                                 : ::DeleteFileW(form.c_str());
    if (!removed) {
        error = LastError();
        return false;
    }
    error.clear();
    return true;
}

bool MakeFolder(const fs::path& folder, std::error_code& error) {
    const std::wstring form = LongForm(folder.native());
    if (::CreateDirectoryW(form.c_str(), nullptr)) {
        error.clear();
        return true;
    }
    // Stored before the attributes are read, so a file standing at that path leaves
    // ERROR_ALREADY_EXISTS as the result; only an existing folder clears it.
    error = LastError();
    if (::GetLastError() == ERROR_ALREADY_EXISTS) {
        const DWORD attributes = ::GetFileAttributesW(form.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            error.clear();
    }
    return false;
}

void MakeFolders(const fs::path& folder, std::error_code& error) {
    error.clear();
    const DWORD attributes = ::GetFileAttributesW(LongForm(folder.native()).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return;
    const fs::path parent = folder.parent_path();
    // A bare root has no relative path, which ends the recursion there.
    if (folder.has_relative_path() && !parent.empty() && parent != folder) {
        MakeFolders(parent, error);
        if (error)
            return;
    }
    MakeFolder(folder, error);
}

// TRUE makes the copy fail when the target exists, so nothing is overwritten.
void CopyFileBytes(const fs::path& from, const fs::path& to, std::error_code& error) {
    if (::CopyFileW(LongForm(from.native()).c_str(), LongForm(to.native()).c_str(), TRUE))
        error.clear();
    else
        error = LastError();
}

void SetWriteTime(const fs::path& path, fs::file_time_type time, std::error_code& error) {
    const HANDLE handle =
        ::CreateFileW(LongForm(path.native()).c_str(), FILE_WRITE_ATTRIBUTES,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr); // a folder too
    if (handle == INVALID_HANDLE_VALUE) {
        error = LastError();
        return;
    }
    // In 100-nanosecond ticks since 1601, as the system counts.
    constexpr long long kTicksTo1970 = 116444736000000000LL;
    // One second after 1970 is 1000000000 ns, so 10000000 ticks, stored as 116444736010000000.
    // Times before 1601 come out negative and are stored as 0.
    const auto sinceUnixEpoch = std::chrono::file_clock::to_sys(time).time_since_epoch();
    const long long ticks =
        std::chrono::duration_cast<std::chrono::nanoseconds>(sinceUnixEpoch).count() / 100 +
        kTicksTo1970;
    const ULONGLONG stored = ticks < 0 ? 0 : static_cast<ULONGLONG>(ticks);
    FILETIME written{static_cast<DWORD>(stored), static_cast<DWORD>(stored >> 32)};
    if (::SetFileTime(handle, nullptr, nullptr, &written))
        error.clear();
    else
        error = LastError();
    ::CloseHandle(handle);
}

void SetPermissions(const fs::path& path, fs::perms mode, std::error_code& error) {
    const std::wstring form = LongForm(path.native());
    DWORD attributes = ::GetFileAttributesW(form.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        error = LastError();
        return;
    }
    // What the runtime's chmod does: the owner's write decides read-only.
    if ((mode & fs::perms::owner_write) != fs::perms::none)
        attributes &= ~DWORD(FILE_ATTRIBUTE_READONLY);
    else
        attributes |= FILE_ATTRIBUTE_READONLY;
    // The folder bit cannot be set by this call, so it is dropped. If no bit remains, as for a
    // plain writable folder, FILE_ATTRIBUTE_NORMAL stands for the empty set.
    attributes &= ~DWORD(FILE_ATTRIBUTE_DIRECTORY);
    if (::SetFileAttributesW(form.c_str(), attributes ? attributes : FILE_ATTRIBUTE_NORMAL))
        error.clear();
    else
        error = LastError();
}

} // namespace platform
