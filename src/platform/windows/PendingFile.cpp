#include "platform/PendingFile.h"

#include "platform/ChildrenHold.h"
#include "platform/FailurePoint.h"
#include "platform/FileOps.h"
#include "platform/Paths.h"
#include "platform/StateFolder.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <vector>
#include <windows.h>

namespace platform {

namespace fs = std::filesystem;

namespace {

// The mark a run puts in its pending folder, and the first line of a record.
constexpr wchar_t kMark[] = L".corvane-pending";
constexpr char kRecordHeader[] = "corvane-tool pending folder 1\n";
constexpr char16_t kFolderPrefix[] = u".corvane-";

// A path for the system's calls, at any length: see LongForm. Used as
// Long(path).c_str(), it lives until the end of the full expression.
std::wstring Long(const std::u16string& text) {
    return LongForm(std::wstring(text.begin(), text.end()));
}

std::wstring Long(const fs::path& path) {
    return LongForm(path.native());
}

std::string RandomText(std::size_t length) {
    static constexpr char kLetters[] = "0123456789abcdef";
    std::random_device random;
    std::string text;
    for (std::size_t i = 0; i < length; ++i)
        text += kLetters[random() % 16];
    return text;
}

bool WriteAll(HANDLE file, const std::string& bytes) {
    DWORD written = 0;
    return WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

std::string ReadSmallFile(HANDLE file) {
    std::string text;
    char buffer[4096];
    DWORD length = 0;
    while (ReadFile(file, buffer, sizeof buffer, &length, nullptr) && length > 0 &&
           text.size() < 65536)
        text.append(buffer, length);
    return text;
}

std::string ReadSmallFile(const fs::path& path) {
    const HANDLE file = CreateFileW(Long(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {};
    std::string text = ReadSmallFile(file);
    CloseHandle(file);
    return text;
}

std::string BytesOf(const std::u16string& text) {
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2);
}

} // namespace

// The run holds its record open, shared for reading alone, for as long as
// the folder exists: the next start cannot open it for itself meanwhile.
// Each child it starts meanwhile (7-Zip writing the file) inherits it.
struct PendingFile::Record {
    fs::path file;
    bool madeState = false;
    HANDLE handle = INVALID_HANDLE_VALUE;

    static Record* Make(const std::u16string& folder, const std::string& mark) {
        const fs::path state = StateFolder();
        if (state.empty())
            return nullptr;
        auto record = std::make_unique<Record>();
        record->madeState = CreateDirectoryW(Long(state).c_str(), nullptr) != 0;
        record->file = state / (L"pending-" + std::wstring(mark.begin(), mark.end()));
        record->handle = CreateFileW(Long(record->file).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                     nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (record->handle == INVALID_HANDLE_VALUE) {
            if (record->madeState)
                RemoveDirectoryW(Long(state).c_str());
            return nullptr;
        }
        if (!WriteAll(record->handle, kRecordHeader + mark + "\n" + BytesOf(folder)) ||
            !FlushFileBuffers(record->handle)) {
            record->Drop();
            return nullptr;
        }
        ShareWithChildren(reinterpret_cast<std::intptr_t>(record->handle));
        return record.release();
    }

    void Drop() noexcept {
        Keep();
        DeleteFileW(Long(file).c_str());
        if (madeState)
            RemoveDirectoryW(Long(file.parent_path()).c_str());
    }

    void Keep() noexcept {
        if (handle != INVALID_HANDLE_VALUE) {
            StopSharingWithChildren(reinterpret_cast<std::intptr_t>(handle));
            CloseHandle(handle);
        }
        handle = INVALID_HANDLE_VALUE;
    }
};

namespace {

struct Recorded {
    std::string mark;
    fs::path folder;
};

// What a record names; nothing when it is not one this program wrote whole.
std::optional<Recorded> ReadRecord(const std::string& record) {
    const std::size_t markEnd = record.find('\n', sizeof kRecordHeader - 1);
    if (!record.starts_with(kRecordHeader) || markEnd == std::string::npos ||
        (record.size() - markEnd - 1) % 2 != 0)
        return std::nullopt;
    const std::size_t markStart = sizeof kRecordHeader - 1;
    std::u16string name((record.size() - markEnd - 1) / 2, u'\0');
    std::memcpy(name.data(), record.data() + markEnd + 1, name.size() * 2);
    return Recorded{record.substr(markStart, markEnd - markStart), ToPath(name)};
}

// A real folder (no link) under a pending folder's name.
bool LooksPending(const fs::path& folder, DWORD attributes) {
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(attributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
           FromPath(folder.filename()).starts_with(kFolderPrefix);
}

// Removes the recorded folder when it still looks like a pending folder of
// this program's; true when it is gone, or is no longer one to remove.
bool RemoveRecordedFolder(const std::string& record) {
    const std::optional<Recorded> recorded = ReadRecord(record);
    if (!recorded)
        return true; // not a record this program wrote whole
    const std::string& mark = recorded->mark;
    const fs::path& folder = recorded->folder;
    const DWORD attributes = GetFileAttributesW(Long(folder).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND;
    if (!LooksPending(folder, attributes))
        return true;
    std::error_code error;
    if (fs::is_empty(folder, error) && !error) // killed before it put its mark in
        return RemoveDirectoryW(Long(folder).c_str()) != 0;
    if (ReadSmallFile(folder / kMark) != mark)
        return true;
    return RemoveTree(folder, error);
}

} // namespace

// A symbolic link is written through, as far as the runtime's file system
// library sees one: the new file goes in beside its final target.
PendingFile::PendingFile(const std::u16string& target) : target_(FinalTargetOf(target)) {
    // A folder made here takes the target folder's inherited access rules.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string mark = RandomText(16);
        const std::u16string folder =
            FolderPartOf(target_) + kFolderPrefix + std::u16string(mark.begin(), mark.begin() + 8);
        if (GetFileAttributesW(Long(folder).c_str()) != INVALID_FILE_ATTRIBUTES)
            continue;
        std::unique_ptr<Record> record(Record::Make(folder, mark));
        if (!CreateDirectoryW(Long(folder).c_str(), nullptr)) {
            const DWORD error = GetLastError();
            if (record)
                record->Drop();
            if (error == ERROR_ALREADY_EXISTS)
                continue;
            SetLastError(error);
            break;
        }
        const fs::path markFile = ToPath(folder) / kMark;
        const HANDLE file = CreateFileW(Long(markFile).c_str(), GENERIC_WRITE, 0, nullptr,
                                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        const bool marked = file != INVALID_HANDLE_VALUE && WriteAll(file, mark);
        const DWORD error = GetLastError();
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
        if (!marked) {
            DeleteFileW(Long(markFile).c_str());
            RemoveDirectoryW(Long(folder).c_str());
            if (record)
                record->Drop();
            SetLastError(error);
            break;
        }
        folder_ = folder;
        name_ = folder_ + u"\\backup.cvn";
        record_ = record.release();
        return;
    }
    const std::error_code error(static_cast<int>(GetLastError()), std::system_category());
    throw FileOpError::About("Cannot create a file beside", ToPath(target_), error);
}

PendingFile::~PendingFile() {
    Discard();
    delete record_;
}

std::error_code PendingFile::Commit(Existing existing) noexcept {
    if (settled_)
        return std::make_error_code(std::errc::invalid_argument);
    // Without MOVEFILE_REPLACE_EXISTING a target that stands is an error.
    const DWORD replace = existing == Existing::Replace ? MOVEFILE_REPLACE_EXISTING : 0;
    if (const std::error_code failed = FailurePoint::PassQuietly("Cannot replace", ToPath(target_)))
        return failed;
    if (!MoveFileExW(Long(name_).c_str(), Long(target_).c_str(),
                     replace | MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = GetLastError();
        if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
            return std::make_error_code(std::errc::file_exists);
        return std::error_code(static_cast<int>(error), std::system_category());
    }
    Settle();
    return {};
}

void PendingFile::Discard() noexcept {
    if (!settled_)
        Settle();
}

void PendingFile::Settle() noexcept {
    settled_ = true;
    std::error_code error;
    RemoveTree(ToPath(folder_), error);
    const bool gone =
        !error && GetFileAttributesW(Long(folder_).c_str()) == INVALID_FILE_ATTRIBUTES;
    if (record_) {
        if (gone)
            record_->Drop();
        else
            record_->Keep();
    }
}

void SetChildToEndOnTermination(std::intptr_t) {}

void RemoveLeftoverPendingFolders() noexcept {
    try {
        const fs::path state = StateFolder();
        std::error_code error;
        if (state.empty() || !fs::is_directory(state, error))
            return;
        std::vector<fs::path> records;
        for (fs::directory_iterator entry(state, error);
             !error && entry != fs::directory_iterator(); entry.increment(error))
            if (entry->path().filename().wstring().starts_with(L"pending-"))
                records.push_back(entry->path());
        // Held: a running program's, or, for the moment it takes to die,
        // the child of a killed one, which may still write into the folder.
        const auto deadline = std::chrono::steady_clock::now() + kLeftChildPatience;
        for (const fs::path& path : records) {
            // Not shared: refused while a running program holds it.
            HANDLE file = INVALID_HANDLE_VALUE;
            const bool opened = RetryUntil(deadline, [&] {
                file = CreateFileW(Long(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
                return file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_SHARING_VIOLATION;
            });
            if (!opened || file == INVALID_HANDLE_VALUE)
                continue;
            const bool gone = RemoveRecordedFolder(ReadSmallFile(file));
            CloseHandle(file);
            if (gone)
                DeleteFileW(Long(path).c_str());
        }
        RemoveDirectoryW(Long(state).c_str()); // when nothing is left in it
    } catch (...) {
        // What cannot be cleared now is cleared at a later start.
    }
}

std::vector<std::u16string> RecordedPendingFolders() noexcept {
    std::vector<std::u16string> folders;
    try {
        const fs::path state = StateFolder();
        std::error_code error;
        if (state.empty())
            return folders;
        for (fs::directory_iterator entry(state, error);
             !error && entry != fs::directory_iterator(); entry.increment(error)) {
            if (!entry->path().filename().wstring().starts_with(L"pending-"))
                continue;
            // Shared with the running program that holds it open for writing.
            const HANDLE file =
                CreateFileW(Long(entry->path()).c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
            if (file == INVALID_HANDLE_VALUE)
                continue;
            const std::optional<Recorded> recorded = ReadRecord(ReadSmallFile(file));
            CloseHandle(file);
            if (!recorded)
                continue;
            const DWORD attributes = GetFileAttributesW(Long(recorded->folder).c_str());
            if (attributes != INVALID_FILE_ATTRIBUTES &&
                LooksPending(recorded->folder, attributes) &&
                ReadSmallFile(recorded->folder / kMark) == recorded->mark)
                folders.push_back(FromPath(recorded->folder));
        }
    } catch (...) {
        // What cannot be read names no folder.
    }
    return folders;
}

} // namespace platform
