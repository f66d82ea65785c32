#include "firefox/places/ProfileSnapshot.h"

#include "firefox/ProfileListFiles.h"
#include "firefox/places/HistoryFreePlacesSql.h"
#include "platform/FailurePoint.h"
#include "platform/FileOps.h"
#include "platform/Paths.h"
#include "platform/PlainFile.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <set>
#include <sqlite3.h>
#include <string_view>
#include <thread>

namespace firefox {

namespace fs = std::filesystem;
using platform::PlainCopy;

namespace {

// A file that keeps changing is taken as the last copy read.
constexpr int kCopyAttempts = 5;
// A database is copied until one copy saw no write.
constexpr int kDatabaseAttempts = 100;
constexpr std::chrono::milliseconds kDatabasePause{20};
// The database's own file first: its logs follow it.
constexpr std::array<std::string_view, 3> kDatabaseParts = {"", "-wal", "-journal"};
constexpr std::array<std::string_view, 3> kLogSuffixes = {"-wal", "-shm", "-journal"};

// What tells a changed file: its size and its time of change. Only a
// regular file has one.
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

// Copies a file that may change meanwhile until one copy saw it unchanged.
// The attempts made, or what kept it from being copied.
struct Copied {
    PlainCopy outcome = PlainCopy::Copied;
    int attempts = 0;
};

Copied CopyStable(const fs::path& from, const fs::path& to) {
    for (int attempt = 1;; ++attempt) {
        platform::FailurePoint::Pass("Cannot copy", to);
        const std::optional<Stamp> before = StampOf(from);
        const PlainCopy outcome = platform::CopyPlainFile(from, to);
        if (outcome != PlainCopy::Copied)
            return {outcome, attempt};
        if ((before && StampOf(from) == before) || attempt == kCopyAttempts)
            return {outcome, attempt};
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

// The copy opens as a whole database: SQLite takes in its log (or rolls
// back a transaction half written), the check finds it sound, and the log
// is folded in, so the copy is one file. A journal that SQLite found
// nothing to roll back from (empty, say) stays behind it, and goes.
bool SoundCopy(const fs::path& copy) {
    try {
        {
            const Database db = OpenDatabase(SqliteName(copy), SQLITE_OPEN_READWRITE);
            if (QueryText(db.get(), "PRAGMA quick_check") != "ok")
                return false;
            Execute(db.get(), "PRAGMA wal_checkpoint(TRUNCATE)");
        }
        std::error_code error;
        fs::remove(WithSuffix(copy, "-journal"), error);
        if (error)
            throw platform::FileOpError::About("Cannot remove", WithSuffix(copy, "-journal"),
                                               error);
        return true;
    } catch (const HistoryFreeError&) {
        return false;
    }
}

// A database copied as files, never opened where it lies: opening it there
// would make its index file (and may make its log) beside it, under
// Firefox and whatever else opens it. The database and its logs are read
// together, again until no write reached any of them meanwhile, so that the
// copies show one moment. Missing or NotPlain when the database itself
// could not be read; a log that is no regular file is not one SQLite
// wrote, and stays out.
Copied CopyDatabaseFiles(const fs::path& from, const fs::path& to, platform::Work& work) {
    for (int attempt = 1;; ++attempt) {
        std::array<std::optional<Stamp>, kDatabaseParts.size()> before;
        for (std::size_t i = 0; i < kDatabaseParts.size(); ++i)
            before[i] = StampOf(WithSuffix(from, kDatabaseParts[i]));
        bool unchanged = true;
        for (std::size_t i = 0; i < kDatabaseParts.size() && unchanged; ++i) {
            work.ThrowIfStopped();
            const fs::path part = WithSuffix(to, kDatabaseParts[i]);
            std::error_code ignored;
            fs::remove(part, ignored);
            if (!before[i] && i > 0)
                continue;
            platform::FailurePoint::Pass("Cannot copy", part);
            const PlainCopy outcome =
                platform::CopyPlainFile(WithSuffix(from, kDatabaseParts[i]), part);
            if (i == 0 && outcome != PlainCopy::Copied)
                return {outcome, attempt};
            unchanged = outcome == PlainCopy::Copied;
        }
        for (std::size_t i = 0; i < kDatabaseParts.size() && unchanged; ++i)
            unchanged = StampOf(WithSuffix(from, kDatabaseParts[i])) == before[i];
        if (unchanged && SoundCopy(to))
            return {PlainCopy::Copied, attempt};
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

// The folders whose lock files mark a profile as in use: each one directly
// in the profiles folder, and each that Firefox's list names deeper.
class ProfileFolders {
public:
    explicit ProfileFolders(const fs::path& profiles) {
        for (const fs::path& folder : ListedProfileFolders(platform::FromPath(profiles)))
            listed_.insert(folder);
    }

    // The file through which Firefox marks such a folder as in use;
    // `relative` lies in the profiles folder.
    bool IsLockFile(const fs::path& relative, bool isLink) const {
        const fs::path name = relative.filename();
        if (name != ".parentlock" && name != "parent.lock" && !(name == "lock" && isLink))
            return false;
        const fs::path folder = relative.parent_path();
        return (!folder.empty() && !folder.has_parent_path()) || listed_.contains(folder);
    }

private:
    std::set<fs::path> listed_;
};

} // namespace

bool IsSqliteDatabase(const fs::path& file) {
    static constexpr std::string_view kHeader{"SQLite format 3", 16}; // with its NUL
    return platform::PlainFileStart(file, kHeader.size()) == kHeader;
}

SnapshotCounts TakeProfilesSnapshot(const fs::path& profiles, const fs::path& into,
                                    platform::Work& work) {
    const ProfileFolders profileFolders(profiles);
    struct Entry {
        fs::directory_entry entry;
        fs::path relative; // lexically: a link's own name, not where it leads
    };
    std::vector<Entry> entries;
    std::uintmax_t total = 0;
    std::error_code error;
    for (fs::recursive_directory_iterator it(profiles, error), end; !error && it != end;
         it.increment(error)) {
        work.ThrowIfStopped();
        Entry entry{*it, it->path().lexically_relative(profiles)};
        if (it->is_regular_file(error) && !it->is_symlink(error) &&
            !profileFolders.IsLockFile(entry.relative, false) && !IsDatabaseLog(it->path()))
            total += it->file_size(error);
        error.clear(); // a file gone meanwhile is not copied
        entries.push_back(std::move(entry));
    }
    if (error)
        throw platform::FileOpError::About("Cannot read folder", profiles, error);

    platform::CreatePrivateFolder(into);
    SnapshotCounts counts;
    std::uintmax_t done = 0;
    std::vector<std::pair<fs::path, fs::path>> folders;
    for (const auto& [entry, relative] : entries) {
        work.ThrowIfStopped();
        const fs::path& from = entry.path();
        const fs::path to = into / relative;
        std::error_code kindError;
        if (entry.is_symlink(kindError)) {
            if (profileFolders.IsLockFile(relative, true))
                continue;
            platform::FailurePoint::Pass("Cannot copy link", to);
            std::error_code linkError;
            fs::copy_symlink(from, to, linkError);
            if (linkError && linkError != std::errc::no_such_file_or_directory)
                throw platform::FileOpError::About("Cannot copy link", from, linkError);
        } else if (entry.is_directory(kindError)) {
            platform::FailurePoint::Pass("Cannot make folder", to);
            std::error_code folderError;
            if (!fs::create_directory(to, folderError) && folderError)
                throw platform::FileOpError::About("Cannot make folder", to, folderError);
            folders.emplace_back(from, to);
        } else if (entry.is_regular_file(kindError)) {
            if (profileFolders.IsLockFile(relative, false) || IsDatabaseLog(from))
                continue;
            const bool database = IsSqliteDatabase(from);
            const Copied copied =
                database ? CopyDatabaseFiles(from, to, work) : CopyStable(from, to);
            if (copied.outcome == PlainCopy::NotPlain)
                counts.leftOut.push_back(relative);
            if (copied.outcome != PlainCopy::Copied)
                continue;
            ++(database ? counts.databases : counts.files);
            counts.copiedAgain += copied.attempts > 1 ? 1 : 0;
            KeepModeAndTime(from, to);
            std::error_code sizeError;
            done += entry.file_size(sizeError);
            if (total > 0)
                work.SetPercent(
                    static_cast<int>(std::min<std::uintmax_t>(done, total) * 100 / total));
        } else if (!kindError) {
            // A FIFO, a device or a socket: reading it could wait forever.
            counts.leftOut.push_back(relative);
        }
    }
    work.SetPercent(100);
    // Folders last, innermost first: a read-only one must not stop its own copies.
    for (auto it = folders.rbegin(); it != folders.rend(); ++it)
        KeepModeAndTime(it->first, it->second);
    return counts;
}

} // namespace firefox
