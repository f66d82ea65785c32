// The history-free copy as the program made it before it read the database
// in memory (the code as it stood), for the benchmark's "before": the
// database and its log copied into a work folder, the copy written to the
// disk and the history taken out there.
#include "HistoryFreeBefore.h"

#include "platform/Paths.h"
#include "platform/Utf8.h"

#include <filesystem>
#include <memory>
#include <sqlite3.h>
#include <stdexcept>

namespace before {

using HistoryFreeError = std::runtime_error;

namespace fs = std::filesystem;

namespace {

std::string Printable(const fs::path& path) {
    return platform::EncodeUtf8(platform::FromPath(path));
}

// The name as SQLite opens it: UTF-8 on Windows, the bytes themselves on Linux.
std::string SqliteName(const fs::path& path) {
#ifdef _WIN32
    const std::u8string name = path.u8string();
    return std::string(name.begin(), name.end());
#else
    return path.native();
#endif
}

struct CloseDatabase {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using Database = std::unique_ptr<sqlite3, CloseDatabase>;

Database Open(const fs::path& file, int flags) {
    sqlite3* db = nullptr;
    const int result = sqlite3_open_v2(SqliteName(file).c_str(), &db, flags, nullptr);
    Database owned(db);
    if (result != SQLITE_OK)
        throw HistoryFreeError("cannot open " + Printable(file) + ": " +
                               (db ? sqlite3_errmsg(db) : sqlite3_errstr(result)));
    sqlite3_extended_result_codes(db, 1);
    return owned;
}

void Execute(sqlite3* db, const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string text = message ? message : sqlite3_errmsg(db);
        sqlite3_free(message);
        throw HistoryFreeError(text);
    }
}

// The first column of the first row, as text; empty without a row.
std::string QueryText(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        throw HistoryFreeError(sqlite3_errmsg(db));
    std::string text;
    const int step = sqlite3_step(statement);
    if (step == SQLITE_ROW)
        if (const unsigned char* value = sqlite3_column_text(statement, 0))
            text = reinterpret_cast<const char*>(value);
    sqlite3_finalize(statement);
    if (step != SQLITE_ROW && step != SQLITE_DONE)
        throw HistoryFreeError(sqlite3_errmsg(db));
    return text;
}

bool HasTable(sqlite3* db, const std::string& table) {
    return QueryText(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = '" + table +
                             "'") == "1";
}

bool HasColumn(sqlite3* db, const std::string& table, const std::string& column) {
    return QueryText(db, "SELECT 1 FROM pragma_table_info('" + table + "') WHERE name = '" +
                             column + "'") == "1";
}

// The database and its log (a crashed Firefox may have left either) into the
// work folder, where SQLite may read them together and write its index of
// the log; the profile itself is only read.
fs::path CopyWithLog(const fs::path& database, const fs::path& workFolder) {
    const fs::path copy = workFolder / "reading.sqlite";
    std::error_code error;
    fs::copy_file(database, copy, fs::copy_options::overwrite_existing, error);
    if (error)
        throw HistoryFreeError("cannot copy " + Printable(database) + ": " + error.message());
    for (const char* log : {"-wal", "-journal"}) {
        fs::path from = database;
        from += log;
        fs::path to = copy;
        to += log;
        fs::remove(to, error);
        if (!fs::is_regular_file(from, error))
            continue;
        fs::copy_file(from, to, error);
        if (error)
            throw HistoryFreeError("cannot copy " + Printable(from) + ": " + error.message());
    }
    return copy;
}

void RemoveWithLogs(const fs::path& database) {
    std::error_code ignored;
    for (const char* suffix : {"", "-wal", "-journal", "-shm"}) {
        fs::path file = database;
        file += suffix;
        fs::remove(file, ignored);
    }
}

// What Firefox's "clear all history" does, for the tables and columns this
// database has; Firefox's own triggers, which would do part of it, exist
// only while Firefox has the database open.
void TakeOutHistory(sqlite3* db) {
    const auto ifTable = [db](const char* table, const std::string& sql) {
        if (HasTable(db, table))
            Execute(db, sql);
    };
    Execute(db, "BEGIN IMMEDIATE");
    for (const char* table :
         {"moz_historyvisits", "moz_historyvisits_extra", "moz_inputhistory", "moz_places_metadata",
          "moz_places_metadata_search_queries", "moz_newtab_story_click",
          "moz_newtab_story_impression", "moz_newtab_shortcuts_interaction"})
        ifTable(table, std::string("DELETE FROM ") + table);

    // A place stays while a bookmark (a tag is one too) or a keyword uses it.
    std::string used = "SELECT fk FROM moz_bookmarks WHERE fk IS NOT NULL";
    const bool keywords = HasTable(db, "moz_keywords");
    if (keywords)
        used += " UNION SELECT place_id FROM moz_keywords WHERE place_id IS NOT NULL";
    Execute(db, "DELETE FROM moz_places WHERE id NOT IN (" + used + ")");
    ifTable("moz_places_extra",
            "DELETE FROM moz_places_extra WHERE place_id NOT IN (SELECT id FROM moz_places)");
    ifTable("moz_annos", "DELETE FROM moz_annos WHERE place_id NOT IN (SELECT id FROM moz_places)");

    // An unvisited bookmark as Firefox writes one: frecency 1 (0 for a
    // query), to be worked out again on the next start.
    std::string reset = "UPDATE moz_places SET visit_count = 0, last_visit_date = NULL, typed = 0, "
                        "frecency = CASE WHEN url LIKE 'place:%' THEN 0 ELSE 1 END, "
                        "foreign_count = (SELECT count(*) FROM moz_bookmarks b WHERE b.fk = "
                        "moz_places.id)";
    if (keywords)
        reset += " + (SELECT count(*) FROM moz_keywords k WHERE k.place_id = moz_places.id)";
    for (const char* column : {"recalc_frecency", "recalc_alt_frecency"})
        if (HasColumn(db, "moz_places", column))
            reset += std::string(", ") + column + " = 1";
    if (HasColumn(db, "moz_places", "alt_frecency"))
        reset += ", alt_frecency = NULL";
    Execute(db, reset);

    if (HasTable(db, "moz_origins") && HasColumn(db, "moz_places", "origin_id")) {
        Execute(db, "DELETE FROM moz_origins WHERE id NOT IN "
                    "(SELECT origin_id FROM moz_places WHERE origin_id IS NOT NULL)");
        std::string origins = "UPDATE moz_origins SET frecency = (SELECT IFNULL(SUM(frecency), 0) "
                              "FROM moz_places p WHERE p.origin_id = moz_origins.id AND "
                              "p.frecency > 0)";
        for (const char* column : {"recalc_frecency", "recalc_alt_frecency"})
            if (HasColumn(db, "moz_origins", column))
                origins += std::string(", ") + column + " = 1";
        if (HasColumn(db, "moz_origins", "alt_frecency"))
            origins += ", alt_frecency = NULL";
        Execute(db, origins);
    }
    // The statistics of the origins' frecencies, which the address bar's
    // completion works from; Firefox gathers them anew.
    ifTable("moz_meta", "DELETE FROM moz_meta WHERE key LIKE 'origin\\_%' ESCAPE '\\'");
    Execute(db, "COMMIT");
}

} // namespace

void WriteHistoryFreePlaces(const std::u16string& database, const std::u16string& copy,
                            const std::u16string& workFolder) {
    const fs::path target = platform::ToPath(copy);
    const fs::path source = CopyWithLog(platform::ToPath(database), platform::ToPath(workFolder));
    RemoveWithLogs(target);
    try {
        {
            const Database from = Open(source, SQLITE_OPEN_READWRITE);
            const Database to = Open(target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
            // A place to wait for, should anything else hold the copy.
            sqlite3_busy_timeout(from.get(), 5000);
            sqlite3_backup* backup = sqlite3_backup_init(to.get(), "main", from.get(), "main");
            if (!backup)
                throw HistoryFreeError(sqlite3_errmsg(to.get()));
            sqlite3_backup_step(backup, -1);
            if (sqlite3_backup_finish(backup) != SQLITE_OK)
                throw HistoryFreeError("cannot read " + Printable(platform::ToPath(database)) +
                                       ": " + sqlite3_errmsg(to.get()));
        }
        RemoveWithLogs(source);
        const Database db = Open(target, SQLITE_OPEN_READWRITE);
        // One file, and Firefox turns its log on again when it opens it.
        Execute(db.get(), "PRAGMA journal_mode = DELETE");
        const std::string check = QueryText(db.get(), "PRAGMA quick_check");
        if (check != "ok")
            throw HistoryFreeError(Printable(platform::ToPath(database)) + " is damaged: " + check);
        TakeOutHistory(db.get());
        Execute(db.get(), "VACUUM");
    } catch (...) {
        RemoveWithLogs(source);
        RemoveWithLogs(target);
        throw;
    }
}

} // namespace before
