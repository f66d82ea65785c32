#include "platform/FileOps.h"

#include "platform/ChildrenHold.h"
#include "platform/FailurePoint.h"
#include "platform/Paths.h"

#include <algorithm>
#include <windows.h>

namespace platform {

namespace {

// A path the system takes at any length, for the call it is given to; it
// lives until the end of the full expression.
struct Long {
    explicit Long(const std::wstring& path) : form(LongForm(path)) {}
    explicit Long(const std::filesystem::path& path) : form(LongForm(path.native())) {}
    operator const wchar_t*() const { return form.c_str(); }
    std::wstring form;
};

std::error_code LastError() {
    return {static_cast<int>(::GetLastError()), std::system_category()};
}

HANDLE OpenOrThrow(const std::filesystem::path& path, DWORD access, DWORD share, DWORD disposition,
                   const char* what) {
    const HANDLE file = ::CreateFileW(Long(path), access, share, nullptr, disposition,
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

// Removes what stands at `path` (a plain full path), deepest first; the
// system's error, or 0. Every call gets the long form, since a tree's inner
// paths pass the old limit where its root does not.
DWORD RemoveTreeAt(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(Long(path));
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? 0 : error;
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return ::DeleteFileW(Long(path)) ? 0 : ::GetLastError();
    // A junction or folder link goes itself; what it points to stays.
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        WIN32_FIND_DATAW found{};
        const HANDLE search = ::FindFirstFileExW(Long(path + L"\\*"), FindExInfoBasic, &found,
                                                 FindExSearchNameMatch, nullptr, 0);
        if (search == INVALID_HANDLE_VALUE)
            return ::GetLastError();
        DWORD error = 0;
        do {
            const std::wstring_view name = found.cFileName;
            if (name != L"." && name != L"..")
                error = RemoveTreeAt(path + L'\\' + found.cFileName);
        } while (!error && ::FindNextFileW(search, &found));
        if (!error && ::GetLastError() != ERROR_NO_MORE_FILES)
            error = ::GetLastError();
        ::FindClose(search);
        if (error)
            return error;
    }
    return ::RemoveDirectoryW(Long(path)) ? 0 : ::GetLastError();
}

} // namespace

std::string FileOpError::DisplayName(const std::filesystem::path& path) {
    // Without the extended-length prefix, as the user knows the path.
    const std::u16string shown = FromPath(path);
    const std::wstring wide(shown.begin(), shown.end());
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
    if (!::GetDiskFreeSpaceExW(Long(folder), &available, nullptr, nullptr))
        throw FileOpError::About("Cannot take the free space of", folder, LastError());
    return available.QuadPart;
}

void CreatePrivateFolder(const std::filesystem::path& folder) {
    FailurePoint::Pass("Cannot create folder", folder);
    if (!::CreateDirectoryW(Long(folder), nullptr))
        throw FileOpError::About("Cannot create folder", folder, LastError());
}

void MoveNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
    FailurePoint::Pass("Cannot move", from);
    // Without MOVEFILE_REPLACE_EXISTING an existing target is an error, and
    // without MOVEFILE_COPY_ALLOWED nothing is copied: a rename or nothing.
    if (!::MoveFileExW(Long(from), Long(to), MOVEFILE_WRITE_THROUGH))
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
    return !first.empty() &&
           ::CompareStringOrdinal(first.c_str(), -1, volumeOf(b).c_str(), -1, TRUE) == CSTR_EQUAL;
}

FolderRights RightsOver(const std::filesystem::path&) {
    return {};
}

void SyncFolder(const std::filesystem::path& folder) {
    FailurePoint::Pass("Cannot write folder", folder);
}

std::optional<FileHold> FileHold::TryTake(const std::filesystem::path& file) {
    const HANDLE handle = ::CreateFileW(Long(file), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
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

void FileHold::ShareWithChildren() {
    platform::ShareWithChildren(handle_);
}

void FileHold::Release() noexcept {
    if (handle_ != 0) {
        StopSharingWithChildren(handle_);
        ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
    }
    handle_ = 0;
}

bool FolderWritable(const std::filesystem::path& folder) {
    // Opening the folder for adding a file asks the folder's permissions
    // for exactly that, and adds nothing.
    const HANDLE handle = ::CreateFileW(
        Long(folder), FILE_ADD_FILE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    ::CloseHandle(handle);
    return true;
}

// libstdc++'s remove_all deletes each entry by its plain path, which the
// system refuses past the old limit unless its long-path setting is on.
bool RemoveTree(const std::filesystem::path& path, std::error_code& error) noexcept {
    error.clear();
    try {
        if (const DWORD code = RemoveTreeAt(path.native()))
            error.assign(static_cast<int>(code), std::system_category());
    } catch (const std::exception&) {
        error = std::make_error_code(std::errc::not_enough_memory);
    }
    return !error;
}

} // namespace platform
