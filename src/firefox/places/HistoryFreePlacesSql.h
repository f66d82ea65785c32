#pragma once
// SQLite as the history-free copies use it: a connection that closes
// itself, statements that throw HistoryFreeError with SQLite's own words,
// and questions about a schema that differs between Firefox versions.

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

struct sqlite3;

namespace firefox {

// Why a history-free copy could not be made; what() is UTF-8.
class HistoryFreeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct CloseDatabase {
    void operator()(sqlite3* db) const;
};
using Database = std::unique_ptr<sqlite3, CloseDatabase>;

// `name` as SQLite opens it (UTF-8); `vfs` null for the system's own.
// Extended result codes on.
Database OpenDatabase(const std::string& name, int flags, const char* vfs = nullptr);

// A path as SQLite takes it: UTF-8 on Windows, the bytes themselves on Linux.
std::string SqliteName(const std::filesystem::path& path);
// A path for a message, in UTF-8.
std::string Printable(const std::filesystem::path& path);

void Execute(sqlite3* db, const std::string& sql);
// The first column of the first row, as text; empty without a row.
std::string QueryText(sqlite3* db, const std::string& sql);
// The first column of the first row as a number; 0 without a row.
long long QueryNumber(sqlite3* db, const std::string& sql);
// A text as an SQL literal.
std::string Quoted(const std::string& text);

bool HasTable(sqlite3* db, const std::string& schema, const std::string& table);
bool HasColumn(sqlite3* db, const std::string& schema, const std::string& table,
               const std::string& column);

} // namespace firefox
