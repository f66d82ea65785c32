/*
 * Wraps one SQLite connection: the constructor opens it, the destructor closes it, and failed
 * statements come out as exceptions that carry SQLite's message and the SQL. Rows steps through a
 * query and turns each row into text, and One builds on it. The free functions open a read-only
 * connection for a single query and close it on return.
 */
#include "PlacesQuery.h"

#include <sqlite3.h>
#include <stdexcept>

namespace kit {

PlacesConnection::PlacesConnection(const std::filesystem::path& database, bool readOnly) {
    const std::u8string name = database.u8string();
    const int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (sqlite3_open_v2(std::string(name.begin(), name.end()).c_str(), &db_, flags, nullptr) !=
        SQLITE_OK) {
        // The message belongs to the handle, so it is copied before the close. SQLite leaves the
        // handle null only when it has no memory for it.
        const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        throw std::runtime_error("cannot open " + database.string() + ": " + message);
    }
    // Waits up to five seconds for another connection's lock before a call fails as busy.
    sqlite3_busy_timeout(db_, 5000);
}

PlacesConnection::~PlacesConnection() {
    sqlite3_close(db_);
}

void PlacesConnection::Execute(const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string text = message ? message : sqlite3_errmsg(db_);
        sqlite3_free(message);
        throw std::runtime_error(text + " in: " + sql);
    }
}

std::vector<std::string> PlacesConnection::Rows(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    // Only the first statement of the text is compiled and run.
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string(sqlite3_errmsg(db_)) + " in: " + sql);
    std::vector<std::string> rows;
    int step;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
        std::string row;
        for (int column = 0; column < sqlite3_column_count(statement); ++column) {
            if (column > 0)
                row += '|';
            const unsigned char* text = sqlite3_column_text(statement, column);
            row += text ? reinterpret_cast<const char*>(text) : "NULL";
        }
        rows.push_back(row);
    }
    // Finalized before the check, so that the throw below does not leave the statement open.
    sqlite3_finalize(statement);
    if (step != SQLITE_DONE)
        throw std::runtime_error(std::string(sqlite3_errmsg(db_)) + " in: " + sql);
    return rows;
}

std::string PlacesConnection::One(const std::string& sql) {
    const std::vector<std::string> rows = Rows(sql);
    return rows.empty() ? std::string() : rows.front();
}

std::vector<std::string> PlacesRows(const std::filesystem::path& database, const std::string& sql) {
    return PlacesConnection(database, true).Rows(sql);
}

std::string PlacesOne(const std::filesystem::path& database, const std::string& sql) {
    return PlacesConnection(database, true).One(sql);
}

} // namespace kit
