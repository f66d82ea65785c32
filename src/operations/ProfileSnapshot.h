#pragma once
// A copy of the profiles folder taken while Firefox runs and writes to it,
// for a backup that cannot wait for Firefox to close. Each SQLite database
// is copied through SQLite's online backup, which reads it in one read
// transaction with its write-ahead log, so the copy is consistent whatever
// Firefox writes meanwhile. Firefox keeps most of its databases locked for
// itself, where SQLite cannot read them; those are copied as files with
// their logs, again until no write came between, and must then open as a
// sound database. Every other file is copied and, when it changed while
// it was read, copied again. The lock files that mark a
// profile as in use are left out: the restored profile must not look open.

#include "platform/Runner.h"

#include <cstddef>
#include <filesystem>

namespace operations {

struct SnapshotCounts {
    std::size_t databases = 0; // through the online backup
    std::size_t files = 0;     // plain copies
    std::size_t copiedAgain = 0;
    // Databases locked by Firefox, copied as files with their logs.
    std::size_t databasesAsFiles = 0;
};

// Copies `profiles` into `into`, which must not exist and is made private
// (0700), entries keeping their modes and times. Throws
// platform::FileOpError, or platform::WorkStopped after a stop; `into` is
// then the caller's to remove.
SnapshotCounts TakeProfilesSnapshot(const std::filesystem::path& profiles,
                                    const std::filesystem::path& into, platform::Work& work);

// The file begins as an SQLite database does.
bool IsSqliteDatabase(const std::filesystem::path& file);

} // namespace operations
