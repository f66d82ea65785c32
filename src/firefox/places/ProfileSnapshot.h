#pragma once
// A copy of the profiles folder taken while Firefox runs and writes to it,
// for a backup that cannot wait for Firefox to close. The profiles are only
// read: nothing in them is made, changed or removed. Each SQLite database
// is copied as files with its logs, again until no write came between, and
// only the copy is then opened, where it must be a sound database; every
// other file is copied and, when it changed while it was read, copied
// again. The lock files that mark a profile as in use are left out, in
// every profile that Firefox's own list names, at any depth: the restored
// profile must not look open. What cannot be read without waiting on it (a
// FIFO, a device, a socket) is left out and named.

#include "platform/Runner.h"

#include <cstddef>
#include <filesystem>
#include <vector>

namespace firefox {

struct SnapshotCounts {
    std::size_t databases = 0; // copied as files with their logs
    std::size_t files = 0;     // other files
    std::size_t copiedAgain = 0;
    // What was left out as it cannot be read without waiting on it,
    // relative to the profiles folder, in the order met.
    std::vector<std::filesystem::path> leftOut;
};

// Copies `profiles` into `into`, which must not exist and is made private
// (0700), entries keeping their modes and times. Each entry it makes passes
// platform::FailurePoint first. Throws
// platform::FileOpError, or platform::WorkStopped after a stop; `into` is
// then the caller's to remove.
SnapshotCounts TakeProfilesSnapshot(const std::filesystem::path& profiles,
                                    const std::filesystem::path& into, platform::Work& work);

// The file is a regular file that begins as an SQLite database does.
bool IsSqliteDatabase(const std::filesystem::path& file);

} // namespace firefox
