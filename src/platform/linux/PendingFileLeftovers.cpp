#include "platform/ChildrenHold.h"
#include "platform/Paths.h"
#include "platform/PendingFile.h"
#include "platform/StateFolder.h"
#include "platform/linux/PendingFileParts.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace fs = std::filesystem;
using namespace pending;

namespace {

std::string ReadSmallFile(int file) {
    std::string text;
    char buffer[4096];
    ssize_t length;
    while ((length = read(file, buffer, sizeof buffer)) > 0 && text.size() < 65536)
        text.append(buffer, std::size_t(length));
    return text;
}

std::string ReadSmallFile(const fs::path& path) {
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (file < 0)
        return {};
    std::string text = ReadSmallFile(file);
    close(file);
    return text;
}

struct Recorded {
    std::string mark;
    fs::path folder;
};

// What a record names; nothing when it is not one this program wrote whole.
std::optional<Recorded> ReadRecord(const std::string& record) {
    const std::size_t markEnd = record.find('\n', sizeof kRecordHeader - 1);
    if (!record.starts_with(kRecordHeader) || markEnd == std::string::npos)
        return std::nullopt;
    return Recorded{record.substr(sizeof kRecordHeader - 1, markEnd - (sizeof kRecordHeader - 1)),
                    record.substr(markEnd + 1)};
}

// A folder of this user's under a pending folder's name.
bool LooksPending(const fs::path& folder, const struct stat& status) {
    return S_ISDIR(status.st_mode) && status.st_uid == geteuid() &&
           folder.filename().native().starts_with(kFolderPrefix);
}

// Removes the recorded folder when it still looks like a pending folder of
// this program's; true when it is gone, or is no longer one to remove.
bool RemoveRecordedFolder(const std::string& record) {
    const std::optional<Recorded> recorded = ReadRecord(record);
    if (!recorded)
        return true; // not a record this program wrote whole
    const std::string& mark = recorded->mark;
    const fs::path& folder = recorded->folder;
    struct stat status {};
    if (lstat(folder.c_str(), &status) != 0)
        return errno == ENOENT;
    if (!LooksPending(folder, status))
        return true;
    std::error_code error;
    if (fs::is_empty(folder, error) && !error) // killed before it put its mark in
        return rmdir(folder.c_str()) == 0;
    if (ReadSmallFile(folder / kMark) != mark)
        return true;
    fs::remove_all(folder, error);
    return !error;
}

} // namespace

void RemoveLeftoverPendingFolders() noexcept {
    try {
        const fs::path state = StateFolder();
        std::error_code error;
        if (state.empty() || !fs::is_directory(fs::symlink_status(state, error)))
            return;
        std::vector<fs::path> records;
        for (fs::directory_iterator entry(state, error);
             !error && entry != fs::directory_iterator(); entry.increment(error)) {
            const std::string name = entry->path().filename().native();
            if (name.starts_with("pending-") || name.starts_with("writing-") ||
                name == "operation.lock")
                records.push_back(entry->path());
        }
        // Held: a running program's, or, for the moment it takes to die,
        // the child of a killed one, which may still write into the folder.
        const auto deadline = std::chrono::steady_clock::now() + kLeftChildPatience;
        for (const fs::path& path : records) {
            const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
            if (file < 0)
                continue;
            if (RetryUntil(deadline, [file] { return flock(file, LOCK_EX | LOCK_NB) == 0; })) {
                // A lock file of a killed run goes as a half-written record does.
                const bool written = path.filename().native().starts_with("pending-");
                if (!written || RemoveRecordedFolder(ReadSmallFile(file)))
                    unlink(path.c_str());
            }
            close(file);
        }
        rmdir(state.c_str()); // when nothing is left in it
    } catch (...) {
        // What cannot be cleared now is cleared at a later start.
    }
}

std::vector<std::u16string> RecordedPendingFolders() noexcept {
    std::vector<std::u16string> folders;
    try {
        const fs::path state = StateFolder();
        if (state.empty())
            return folders;
        std::error_code error;
        for (fs::directory_iterator entry(state, error);
             !error && entry != fs::directory_iterator(); entry.increment(error)) {
            if (!entry->path().filename().native().starts_with("pending-"))
                continue;
            const std::optional<Recorded> recorded = ReadRecord(ReadSmallFile(entry->path()));
            struct stat status {};
            if (recorded && lstat(recorded->folder.c_str(), &status) == 0 &&
                LooksPending(recorded->folder, status) &&
                ReadSmallFile(recorded->folder / kMark) == recorded->mark)
                folders.push_back(FromPath(recorded->folder));
        }
    } catch (...) {
        // What cannot be read names no folder.
    }
    return folders;
}

} // namespace platform
