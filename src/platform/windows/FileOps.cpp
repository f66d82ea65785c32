#include "platform/FileOps.h"

#include "platform/FailurePoint.h"

#include <algorithm>
#include <windows.h>

namespace platform {

namespace {

std::error_code LastError() {
    return {static_cast<int>(::GetLastError()), std::system_category()};
}

HANDLE OpenOrThrow(const std::filesystem::path& path, DWORD access, DWORD share, DWORD disposition,
                   const char* what) {
    const HANDLE file = ::CreateFileW(path.c_str(), access, share, nullptr, disposition,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw FileOpError::About(what, path, LastError());
    return file;
}

void WriteAllAndFlush(const std::filesystem::path& path, HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>((std::min<std::size_t>)(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0) {
            const std::error_code error = LastError();
            ::CloseHandle(file);
            throw FileOpError::About("Cannot write file", path, error);
        }
        bytes.remove_prefix(written);
    }
    if (!::FlushFileBuffers(file)) {
        const std::error_code error = LastError();
        ::CloseHandle(file);
        throw FileOpError::About("Cannot write file", path, error);
    }
    ::CloseHandle(file);
}

} // namespace

std::string FileOpError::DisplayName(const std::filesystem::path& path) {
    const std::wstring& wide = path.native();
    if (wide.empty())
        return {};
    // Without WC_ERR_INVALID_CHARS a lone surrogate becomes U+FFFD.
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), bytes.data(),
                              size, nullptr, nullptr);
    return bytes;
}

std::uint64_t FreeSpace(const std::filesystem::path& folder) {
    ULARGE_INTEGER available{};
    if (!::GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr))
        throw FileOpError::About("Cannot take the free space of", folder, LastError());
    return available.QuadPart;
}

void CreatePrivateFolder(const std::filesystem::path& folder) {
    FailurePoint::Pass("Cannot create folder", folder);
    if (!::CreateDirectoryW(folder.c_str(), nullptr))
        throw FileOpError::About("Cannot create folder", folder, LastError());
}

void MoveNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
    FailurePoint::Pass("Cannot move", from);
    // Without MOVEFILE_REPLACE_EXISTING an existing target is an error, and
    // without MOVEFILE_COPY_ALLOWED nothing is copied: a rename or nothing.
    if (!::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH))
        throw FileOpError::About("Cannot move", from, LastError());
}

void WriteFileDurably(const std::filesystem::path& file, std::string_view bytes) {
    FailurePoint::Pass("Cannot write file", file);
    WriteAllAndFlush(file, OpenOrThrow(file, GENERIC_WRITE, 0, CREATE_ALWAYS, "Cannot create file"),
                     bytes);
}

void AppendFileDurably(const std::filesystem::path& file, std::string_view bytes) {
    FailurePoint::Pass("Cannot write file", file);
    WriteAllAndFlush(
        file, OpenOrThrow(file, FILE_APPEND_DATA, 0, OPEN_EXISTING, "Cannot open file"), bytes);
}

// NTFS logs the names itself. The failure point stays, so that the swap's
// steps are the same on both systems.
bool IsMountPoint(const std::filesystem::path&) {
    return false;
}

bool SameFileSystem(const std::filesystem::path& a, const std::filesystem::path& b) {
    // The volume each lies on, mounted folders and junctions' targets seen.
    const auto volumeOf = [](const std::filesystem::path& path) {
        wchar_t volume[MAX_PATH + 1] = {};
        if (!::GetVolumePathNameW(path.c_str(), volume, MAX_PATH + 1))
            return std::wstring();
        return std::wstring(volume);
    };
    const std::wstring first = volumeOf(a);
    return !first.empty() && ::CompareStringOrdinal(first.c_str(), -1, volumeOf(b).c_str(), -1,
                                                    TRUE) == CSTR_EQUAL;
}

FolderRights RightsOver(const std::filesystem::path&) {
    return {};
}

void SyncFolder(const std::filesystem::path& folder) {
    FailurePoint::Pass("Cannot write folder", folder);
}

std::optional<FileHold> FileHold::TryTake(const std::filesystem::path& file) {
    const HANDLE handle = ::CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                        OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        if (::GetLastError() == ERROR_SHARING_VIOLATION)
            return std::nullopt;
        throw FileOpError::About("Cannot open file", file, LastError());
    }
    return FileHold(reinterpret_cast<std::intptr_t>(handle));
}

FileHold::FileHold(FileHold&& other) noexcept : handle_(other.handle_) {
    other.handle_ = 0;
}

FileHold::~FileHold() {
    Release();
}

void FileHold::Release() noexcept {
    if (handle_ != 0)
        ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = 0;
}

bool FolderWritable(const std::filesystem::path& folder) {
    // Opening the folder for adding a file asks the folder's permissions
    // for exactly that, and adds nothing.
    const HANDLE handle = ::CreateFileW(
        folder.c_str(), FILE_ADD_FILE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    ::CloseHandle(handle);
    return true;
}

} // namespace platform
