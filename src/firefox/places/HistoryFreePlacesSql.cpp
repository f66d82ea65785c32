/*
 * Wraps SQLite's C interface so that a failed call becomes a HistoryFreeError carrying SQLite's
 * message. OpenDatabase hands out a connection that closes itself; the other database functions
 * borrow the raw pointer and leave it open. The schema questions are count queries built with
 * Quoted, run by QueryNumber and, like QueryText, stepped once by QueryFirst.
 */
#include "firefox/places/HistoryFreePlacesSql.h"

#include "platform/Paths.h"
#include "platform/Utf8.h"

#include <sqlite3.h>

namespace firefox {

void CloseDatabase::operator()(sqlite3* db) const {
    sqlite3_close(db);
}

Database OpenDatabase(const std::string& name, int flags, const char* vfs) {
    sqlite3* db = nullptr;
    const int result = sqlite3_open_v2(name.c_str(), &db, flags, vfs);
    // Owned before the result is checked, because SQLite can hand back a handle even when opening
    // fails; the throw then closes it, after its message has been copied.
    Database owned(db);
    if (result != SQLITE_OK)
        throw HistoryFreeError("cannot open " + name + ": " +
                               (db ? sqlite3_errmsg(db) : sqlite3_errstr(result)));
    sqlite3_extended_result_codes(db, 1);
    return owned;
}

std::string SqliteName(const std::filesystem::path& path) {
#ifdef _WIN32
    // u8string holds char8_t, so the bytes are copied one by one into a plain string.
    const std::u8string name = path.u8string();
    return std::string(name.begin(), name.end());
#else
    return path.native();
#endif
}

std::string Printable(const std::filesystem::path& path) {
    return platform::EncodeUtf8(platform::FromPath(path));
}

void Execute(sqlite3* db, const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        // Copied before sqlite3_free releases SQLite's buffer.
        const std::string text = message ? message : sqlite3_errmsg(db);
        sqlite3_free(message);
        throw HistoryFreeError(text);
    }
}

namespace {

// Runs `sql` and hands its first row, if any, to `read`.
template <class Read> void QueryFirst(sqlite3* db, const std::string& sql, Read read) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        throw HistoryFreeError(sqlite3_errmsg(db));
    const int step = sqlite3_step(statement);
    if (step == SQLITE_ROW)
        read(statement);
    // Finalized before the throw below, so a failed step leaks no statement; the connection still
    // holds that step's error.
    sqlite3_finalize(statement);
    if (step != SQLITE_ROW && step != SQLITE_DONE)
        throw HistoryFreeError(sqlite3_errmsg(db));
}

} // namespace

std::string QueryText(sqlite3* db, const std::string& sql) {
    std::string text;
    QueryFirst(db, sql, [&text](sqlite3_stmt* row) {
        // An SQL NULL gives a null pointer and leaves the text empty, just as no row does.
        if (const unsigned char* value = sqlite3_column_text(row, 0))
            text = reinterpret_cast<const char*>(value);
    });
    return text;
}

long long QueryNumber(sqlite3* db, const std::string& sql) {
    long long number = 0;
    QueryFirst(db, sql, [&number](sqlite3_stmt* row) { number = sqlite3_column_int64(row, 0); });
    return number;
}

std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    // Each quote is doubled: it's becomes 'it''s'.
    for (const char c : text) {
        quoted += c;
        if (c == '\'')
            quoted += '\'';
    }
    return quoted + "'";
}

bool HasTable(sqlite3* db, const std::string& schema, const std::string& table) {
    // The schema is joined in bare, as an identifier, while the table name is compared as a text
    // value.
    return QueryNumber(db, "SELECT count(*) FROM " + schema +
                               ".sqlite_master WHERE type = 'table' AND name = " + Quoted(table)) >
           0;
}

bool HasColumn(sqlite3* db, const std::string& schema, const std::string& table,
               const std::string& column) {
    // A table that does not exist yields no rows, so the answer is false rather than an error.
    return QueryNumber(db, "SELECT count(*) FROM pragma_table_info(" + Quoted(table) + ", " +
                               Quoted(schema) + ") WHERE name = " + Quoted(column)) > 0;
}

} // namespace firefox
