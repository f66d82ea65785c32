#include "operations/ProfileSnapshot.h"

#include "operations/HistoryFreePlacesSql.h"
#include "operations/ScopeExit.h"
#include "platform/FileOps.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <sqlite3.h>
#include <string_view>
#include <thread>
#include <vector>

namespace operations {

namespace fs = std::filesystem;

namespace {

// A file that keeps changing is taken as the last copy read.
constexpr int kCopyAttempts = 5;
// A database that stays locked this long is one Firefox keeps for itself;
// one caught in a write goes the same way, which is as sound, only slower.
constexpr int kBusyMilliseconds = 50;
// A database copied as files is copied until one copy saw no write.
constexpr int kDatabaseAttempts = 100;
constexpr std::chrono::milliseconds kDatabasePause{20};
constexpr std::array<std::string_view, 3> kLogSuffixes = {"-wal", "-shm", "-journal"};

struct CloseFile {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, CloseFile>;

File Open(const fs::path& path, bool writing) {
#ifdef _WIN32
    return File(_wfopen(path.c_str(), writing ? L"wb" : L"rb"));
#else
    return File(std::fopen(path.c_str(), writing ? "wb" : "rb"));
#endif
}

std::error_code LastError() {
    return {errno != 0 ? errno : EIO, std::generic_category()};
}

// What tells a changed file: its size and its time of change.
struct Stamp {
    std::uintmax_t size = 0;
    fs::file_time_type time;
    bool operator==(const Stamp&) const = default;
};

std::optional<Stamp> StampOf(const fs::path& file) {
    std::error_code error;
    Stamp stamp;
    stamp.size = fs::file_size(file, error);
    if (!error)
        stamp.time = fs::last_write_time(file, error);
    if (error)
        return std::nullopt;
    return stamp;
}

// One read of the file into `to`. False when the file has gone.
bool CopyBytes(const fs::path& from, const fs::path& to) {
    errno = 0;
    const File source = Open(from, false);
    if (!source) {
        if (errno == ENOENT)
            return false;
        throw platform::FileOpError::About("Cannot read file", from, LastError());
    }
    errno = 0;
    File target = Open(to, true);
    if (!target)
        throw platform::FileOpError::About("Cannot write file", to, LastError());
    std::vector<char> buffer(1 << 16);
    for (;;) {
        errno = 0;
        const std::size_t count = std::fread(buffer.data(), 1, buffer.size(), source.get());
        if (count == 0 && std::ferror(source.get()))
            throw platform::FileOpError::About("Cannot read file", from, LastError());
        errno = 0;
        if (count > 0 && std::fwrite(buffer.data(), 1, count, target.get()) != count)
            throw platform::FileOpError::About("Cannot write file", to, LastError());
        if (count < buffer.size() && std::feof(source.get()))
            break;
    }
    errno = 0;
    if (std::fclose(target.release()) != 0)
        throw platform::FileOpError::About("Cannot write file", to, LastError());
    return true;
}

// Copies a file that may change meanwhile until one copy saw it unchanged.
// Returns the attempts made; 0 when the file went.
int CopyStable(const fs::path& from, const fs::path& to) {
    for (int attempt = 1;; ++attempt) {
        const std::optional<Stamp> before = StampOf(from);
        if (!before || !CopyBytes(from, to))
            return 0;
        if (StampOf(from) == before || attempt == kCopyAttempts)
            return attempt;
    }
}

void KeepModeAndTime(const fs::path& from, const fs::path& to) {
    std::error_code ignored; // a copy with other times or modes is still whole
    fs::permissions(to, fs::status(from, ignored).permissions(), ignored);
    const fs::file_time_type time = fs::last_write_time(from, ignored);
    if (!ignored)
        fs::last_write_time(to, time, ignored);
}

fs::path WithSuffix(fs::path path, std::string_view suffix) {
    path += suffix;
    return path;
}

// The database, read in one transaction with its write-ahead log. False
// when SQLite cannot read it: Firefox keeps most of its databases locked
// for itself (exclusive locking mode), and a database may be damaged.
bool BackUpDatabase(const fs::path& from, const fs::path& to) {
    // Opening a database in WAL mode makes its index file (and may make its
    // log) even when only reading; those that were not there go again, so
    // that the profile stays exactly as Firefox left it.
    std::vector<fs::path> made;
    for (std::string_view suffix : {"-shm", "-wal"}) {
        std::error_code ignored;
        if (!fs::exists(fs::symlink_status(WithSuffix(from, suffix), ignored)))
            made.push_back(WithSuffix(from, suffix));
    }
    const auto removeMade = [&made] {
        for (const fs::path& file : made) {
            std::error_code ignored;
            fs::remove(file, ignored);
        }
    };
    const ScopeExit madeRemoved(removeMade);
    try {
        // Read-only: the last connection to close a database in WAL mode
        // would otherwise fold the log into it and delete it, under Firefox.
        const Database source = OpenDatabase(SqliteName(from), SQLITE_OPEN_READONLY);
        sqlite3_busy_timeout(source.get(), kBusyMilliseconds);
        const Database target =
            OpenDatabase(SqliteName(to), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        sqlite3_backup* backup = sqlite3_backup_init(target.get(), "main", source.get(), "main");
        if (!backup)
            return false;
        const int step = sqlite3_backup_step(backup, -1);
        sqlite3_backup_finish(backup);
        return step == SQLITE_DONE;
    } catch (const HistoryFreeError&) {
        return false;
    }
}

// The copy opens as a whole database: SQLite takes in its log (or rolls
// back a transaction half written), the check finds it sound, and the log
// is folded in, so the copy is one file.
bool SoundCopy(const fs::path& copy) {
    try {
        const Database db = OpenDatabase(SqliteName(copy), SQLITE_OPEN_READWRITE);
        if (QueryText(db.get(), "PRAGMA quick_check") != "ok")
            return false;
        Execute(db.get(), "PRAGMA wal_checkpoint(TRUNCATE)");
        return true;
    } catch (const HistoryFreeError&) {
        return false;
    }
}

// A database that SQLite cannot read beside Firefox, copied as files: the
// database and its logs together, again until no write reached any of them
// while they were read, so that the copies show one moment. Returns the
// attempts; 0 when the database went.
int CopyDatabaseFiles(const fs::path& from, const fs::path& to) {
    const std::array<std::string_view, 3> parts = {"", "-wal", "-journal"};
    for (int attempt = 1;; ++attempt) {
        std::array<std::optional<Stamp>, parts.size()> before;
        for (std::size_t i = 0; i < parts.size(); ++i)
            before[i] = StampOf(WithSuffix(from, parts[i]));
        if (!before[0])
            return 0;
        bool gone = false;
        for (std::size_t i = 0; i < parts.size() && !gone; ++i) {
            std::error_code ignored;
            fs::remove(WithSuffix(to, parts[i]), ignored);
            if (before[i] && !CopyBytes(WithSuffix(from, parts[i]), WithSuffix(to, parts[i])))
                gone = i == 0;
        }
        bool unchanged = !gone;
        for (std::size_t i = 0; i < parts.size() && unchanged; ++i)
            unchanged = StampOf(WithSuffix(from, parts[i])) == before[i];
        if (unchanged && SoundCopy(to))
            return attempt;
        if (attempt == kDatabaseAttempts)
            throw platform::FileOpError::About(
                "Firefox kept writing to database", from,
                std::make_error_code(std::errc::device_or_resource_busy));
        std::this_thread::sleep_for(kDatabasePause);
    }
}

// A log of a database beside it, which the database's copy holds already.
// Names are compared in the file system's own form: a Linux name may hold
// any bytes.
bool IsDatabaseLog(const fs::path& file) {
    const fs::path::string_type name = file.filename().native();
    for (std::string_view suffix : kLogSuffixes) {
        if (name.size() <= suffix.size() ||
            !std::equal(suffix.begin(), suffix.end(), name.end() - suffix.size()))
            continue;
        return IsSqliteDatabase(file.parent_path() /
                                fs::path(name.substr(0, name.size() - suffix.size())));
    }
    return false;
}

// The files through which Firefox marks a profile folder as in use.
bool IsLockFile(const fs::directory_entry& entry, int depth) {
    if (depth != 1)
        return false;
    const fs::path name = entry.path().filename();
    return name == ".parentlock" || name == "parent.lock" || (name == "lock" && entry.is_symlink());
}

} // namespace

bool IsSqliteDatabase(const fs::path& file) {
    static constexpr char kHeader[] = "SQLite format 3"; // and its NUL: 16 bytes
    const File opened = Open(file, false);
    char header[sizeof kHeader] = {};
    return opened && std::fread(header, 1, sizeof header, opened.get()) == sizeof header &&
           std::memcmp(header, kHeader, sizeof header) == 0;
}

SnapshotCounts TakeProfilesSnapshot(const fs::path& profiles, const fs::path& into,
                                    platform::Work& work) {
    struct Entry {
        fs::directory_entry entry;
        int depth;
    };
    std::vector<Entry> entries;
    std::uintmax_t total = 0;
    std::error_code error;
    for (fs::recursive_directory_iterator it(profiles, error), end; !error && it != end;
         it.increment(error)) {
        work.ThrowIfStopped();
        if (it->is_regular_file(error) && !it->is_symlink(error) && !IsLockFile(*it, it.depth()) &&
            !IsDatabaseLog(it->path()))
            total += it->file_size(error);
        error.clear(); // a file gone meanwhile is not copied
        entries.push_back({*it, it.depth()});
    }
    if (error)
        throw platform::FileOpError::About("Cannot read folder", profiles, error);

    platform::CreatePrivateFolder(into);
    SnapshotCounts counts;
    std::uintmax_t done = 0;
    std::vector<std::pair<fs::path, fs::path>> folders;
    for (const auto& [entry, depth] : entries) {
        work.ThrowIfStopped();
        const fs::path& from = entry.path();
        // Lexically: a link's own name, not where it leads.
        const fs::path to = into / from.lexically_relative(profiles);
        std::error_code kindError;
        if (entry.is_symlink(kindError)) {
            if (IsLockFile(entry, depth))
                continue;
            std::error_code linkError;
            fs::copy_symlink(from, to, linkError);
            if (linkError && linkError != std::errc::no_such_file_or_directory)
                throw platform::FileOpError::About("Cannot copy link", from, linkError);
        } else if (entry.is_directory(kindError)) {
            std::error_code folderError;
            if (!fs::create_directory(to, folderError) && folderError)
                throw platform::FileOpError::About("Cannot make folder", to, folderError);
            folders.emplace_back(from, to);
        } else if (entry.is_regular_file(kindError)) {
            if (IsLockFile(entry, depth) || IsDatabaseLog(from))
                continue;
            int attempts = 1;
            if (!IsSqliteDatabase(from)) {
                attempts = CopyStable(from, to);
                ++counts.files;
            } else if (BackUpDatabase(from, to)) {
                ++counts.databases;
            } else {
                attempts = CopyDatabaseFiles(from, to);
                ++counts.databasesAsFiles;
            }
            counts.copiedAgain += attempts > 1 ? 1 : 0;
            KeepModeAndTime(from, to);
            std::error_code sizeError;
            done += entry.file_size(sizeError);
            if (total > 0)
                work.SetPercent(
                    static_cast<int>(std::min<std::uintmax_t>(done, total) * 100 / total));
        }
        // Sockets, fifos and devices hold nothing to back up.
    }
    work.SetPercent(100);
    // Folders last, innermost first: a read-only one must not stop its own copies.
    for (auto it = folders.rbegin(); it != folders.rend(); ++it)
        KeepModeAndTime(it->first, it->second);
    return counts;
}

} // namespace operations
