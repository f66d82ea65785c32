// Paths longer than MAX_PATH, whatever the system's long-path setting, where
// the C runtime stands in the way: mingw-w64's _wopendir, which every
// std::filesystem folder walk and removal reads through, cuts a path to
// MAX_PATH, and msvcrt's _wstat64, behind every file status, neither takes
// a long path nor the extended-length form ("\\?\C:\...",
// "\\?\UNC\server\share\...") that lifts the limit, as it refuses any
// "?". Both are replaced here by ones that give the system a long path in
// that form; a short one goes to the system as it is.
//
// They live in this file because ToPath, which every file call goes
// through, pulls it into the link before the C++ and C runtime libraries,
// whose references then find these definitions first.

#include "platform/Paths.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <windows.h>

namespace platform {
namespace {

constexpr std::wstring_view kLocalPrefix = L"\\\\?\\";
constexpr std::wstring_view kUncPrefix = L"\\\\?\\UNC\\";

bool StartsWith(std::wstring_view text, std::wstring_view start) {
    return text.size() >= start.size() && text.substr(0, start.size()) == start;
}

bool IsSeparator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

// "C:\..." or "\\server\share\...", either separator.
bool IsFullDosPath(std::wstring_view path) {
    if (path.size() >= 3 && path[1] == L':' && IsSeparator(path[2]))
        return true;
    return path.size() >= 3 && IsSeparator(path[0]) && IsSeparator(path[1]) && path[2] != L'?' &&
           path[2] != L'.' && !IsSeparator(path[2]);
}

} // namespace

// The extended-length form of a long full path: its separators made "\",
// its "." and ".." taken away, as the system would before it passes the
// length limit. A path short enough for the limit, a relative path, a device
// path and one that has the form already stay as they are.
std::wstring LongForm(std::wstring_view path) {
    constexpr std::size_t kLongest = MAX_PATH - 12; // a folder's limit: room for an 8.3 name
    if (path.size() < kLongest || !IsFullDosPath(path))
        return std::wstring(path);
    const std::wstring given(path);
    const DWORD size = ::GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
    if (size == 0)
        return given;
    std::wstring full(size, L'\0');
    const DWORD length = ::GetFullPathNameW(given.c_str(), size, full.data(), nullptr);
    if (length == 0 || length >= size)
        return given;
    full.resize(length);
    if (StartsWith(full, L"\\\\.\\")) // a device name, as "NUL"
        return full;
    if (StartsWith(full, L"\\\\"))
        return std::wstring(kUncPrefix) + full.substr(2);
    return std::wstring(kLocalPrefix) + full;
}

namespace {

// The form a user knows: no extended-length prefix.
std::wstring ShortForm(std::wstring_view path) {
    if (StartsWith(path, kUncPrefix))
        return L"\\\\" + std::wstring(path.substr(kUncPrefix.size()));
    if (StartsWith(path, kLocalPrefix) && path.size() >= kLocalPrefix.size() + 2 &&
        path[kLocalPrefix.size() + 1] == L':')
        return std::wstring(path.substr(kLocalPrefix.size()));
    return std::wstring(path);
}

int ErrnoOf(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_DRIVE:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return EACCES;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    case ERROR_NOT_ENOUGH_MEMORY:
        return ENOMEM;
    default:
        return EIO;
    }
}

// For the status of a drive's root, which "\\?\C:" does not name.
std::wstring StatForm(std::wstring_view path) {
    std::wstring shown = ShortForm(path);
    if (shown.size() == 2 && shown[1] == L':')
        shown += L'\\';
    return LongForm(shown);
}

__time64_t UnixTime(const FILETIME& time) {
    const ULONGLONG ticks = (ULONGLONG(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    constexpr ULONGLONG kTicksTo1970 = 116444736000000000ULL;
    return ticks < kTicksTo1970 ? 0 : static_cast<__time64_t>((ticks - kTicksTo1970) / 10000000);
}

// A folder being read: the system's search handle and the entry last read.
struct FolderReading {
    HANDLE search = INVALID_HANDLE_VALUE;
    std::wstring pattern;
    WIN32_FIND_DATAW found{};
    bool pending = false; // `found` holds an entry not handed out yet
    long position = 0;
    _wdirent entry{};
};

bool StartReading(FolderReading& reading) {
    reading.search = ::FindFirstFileExW(reading.pattern.c_str(), FindExInfoBasic, &reading.found,
                                        FindExSearchNameMatch, nullptr, 0);
    if (reading.search == INVALID_HANDLE_VALUE) {
        // An empty drive root has not even "." to find.
        if (::GetLastError() != ERROR_FILE_NOT_FOUND)
            return false;
        reading.pending = false;
        return true;
    }
    reading.pending = true;
    reading.position = 0;
    return true;
}

void StopReading(FolderReading& reading) {
    if (reading.search != INVALID_HANDLE_VALUE)
        ::FindClose(reading.search);
    reading.search = INVALID_HANDLE_VALUE;
    reading.pending = false;
}

} // namespace

std::filesystem::path ToPath(const std::u16string& text) {
    return std::filesystem::path(text);
}

std::u16string FromPath(const std::filesystem::path& path) {
    const std::wstring shown = ShortForm(path.native());
    return std::u16string(shown.begin(), shown.end());
}

std::u16string ShownPath(const std::u16string& text) {
    const std::wstring shown = ShortForm(std::wstring(text.begin(), text.end()));
    return std::u16string(shown.begin(), shown.end());
}

} // namespace platform

using platform::FolderReading;

extern "C" {

_WDIR* _wopendir(const wchar_t* path) {
    if (!path || !*path) {
        errno = ENOENT;
        return nullptr;
    }
    auto* reading = new (std::nothrow) FolderReading;
    if (!reading) {
        errno = ENOMEM;
        return nullptr;
    }
    reading->pattern = platform::LongForm(path);
    // As the runtime's: a file is ENOTDIR, not ENOENT, for libstdc++'s
    // remove_all takes ENOENT as nothing left to remove.
    const DWORD attributes = ::GetFileAttributesW(reading->pattern.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        errno = ENOTDIR;
        delete reading;
        return nullptr;
    }
    if (!platform::IsSeparator(reading->pattern.back()))
        reading->pattern += L'\\';
    reading->pattern += L'*';
    if (!platform::StartReading(*reading)) {
        errno = platform::ErrnoOf(::GetLastError());
        delete reading;
        return nullptr;
    }
    return reinterpret_cast<_WDIR*>(reading);
}

// As the runtime's: errno is 0 unless a read fails, and the search ends
// with the folder's last entry, so that nothing holds the folder open when
// its reader removes it before closing it (std::filesystem's remove_all
// does; Windows keeps a removed folder that is still open until it is
// closed, and its parent then cannot go).
struct _wdirent* _wreaddir(_WDIR* folder) {
    auto* reading = reinterpret_cast<FolderReading*>(folder);
    errno = 0;
    if (!reading->pending) {
        if (reading->search == INVALID_HANDLE_VALUE)
            return nullptr;
        if (!::FindNextFileW(reading->search, &reading->found)) {
            const DWORD error = ::GetLastError();
            platform::StopReading(*reading);
            if (error != ERROR_NO_MORE_FILES)
                errno = platform::ErrnoOf(error);
            return nullptr;
        }
    }
    reading->pending = false;
    ++reading->position;
    const std::size_t length =
        std::min(std::wcslen(reading->found.cFileName), std::size(reading->entry.d_name) - 1);
    std::wmemcpy(reading->entry.d_name, reading->found.cFileName, length);
    reading->entry.d_name[length] = L'\0';
    reading->entry.d_namlen = static_cast<unsigned short>(length);
    return &reading->entry;
}

int _wclosedir(_WDIR* folder) {
    auto* reading = reinterpret_cast<FolderReading*>(folder);
    if (!reading) {
        errno = EBADF;
        return -1;
    }
    platform::StopReading(*reading);
    delete reading;
    return 0;
}

void _wrewinddir(_WDIR* folder) {
    auto* reading = reinterpret_cast<FolderReading*>(folder);
    platform::StopReading(*reading);
    platform::StartReading(*reading);
}

long _wtelldir(_WDIR* folder) {
    return reinterpret_cast<FolderReading*>(folder)->position;
}

void _wseekdir(_WDIR* folder, long position) {
    _wrewinddir(folder);
    while (_wtelldir(folder) < position && _wreaddir(folder))
        ;
}

// std::filesystem's file status, on any path the system takes.
static int LongPathStat64(const wchar_t* path, struct _stat64* status) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    const std::wstring full = platform::StatForm(path ? path : L"");
    if (!path || !*path || !::GetFileAttributesExW(full.c_str(), GetFileExInfoStandard, &data)) {
        errno = path && *path ? platform::ErrnoOf(::GetLastError()) : ENOENT;
        return -1;
    }
    std::memset(status, 0, sizeof *status);
    unsigned short mode = _S_IREAD;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        mode |= _S_IFDIR | _S_IEXEC | _S_IWRITE;
    else
        mode |= _S_IFREG | ((data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 0 : _S_IWRITE);
    mode |= static_cast<unsigned short>((mode & 0700) >> 3 | (mode & 0700) >> 6);
    status->st_mode = mode;
    status->st_nlink = 1;
    status->st_size =
        static_cast<__int64>((ULONGLONG(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
    status->st_atime = platform::UnixTime(data.ftLastAccessTime);
    status->st_mtime = platform::UnixTime(data.ftLastWriteTime);
    status->st_ctime = platform::UnixTime(data.ftCreationTime);
    return 0;
}

// What msvcrt's import would be: the C++ runtime calls through this pointer.
int (*__imp__wstat64)(const wchar_t*, struct _stat64*) = LongPathStat64;

} // extern "C"
