#pragma once
// A database of a closed Firefox read as SQLite reads it, with its log (the
// -wal, or the -journal of a transaction cut short), without writing a byte
// anywhere. SQLite reads it through a file system of its own that serves the
// files read-only from the disk and keeps in memory whatever SQLite would
// write while reading: its index of the log, a rolled-back transaction. The
// user's profile is never written, and nothing of it is copied to the disk.

#include <filesystem>
#include <functional>
#include <string>

struct sqlite3;

namespace firefox {

// Copies the database into the schema `schema` of `into`, an empty
// in-memory database, with SQLite's backup API. `progress` gets the pages
// copied and the pages in all after each step; it may throw to stop the
// copy. Throws HistoryFreeError when the database cannot be read.
void ReadIntoMemory(const std::filesystem::path& database, sqlite3* into, const std::string& schema,
                    const std::function<void(int copied, int total)>& progress);

} // namespace firefox
