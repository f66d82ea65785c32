#pragma once
// Reading and writing a places database in a test, with the real SQLite.

#include <filesystem>
#include <string>
#include <vector>

struct sqlite3;

namespace kit {

class PlacesConnection {
public:
    // Throws std::runtime_error when the database cannot be opened.
    PlacesConnection(const std::filesystem::path& database, bool readOnly);
    ~PlacesConnection();
    PlacesConnection(const PlacesConnection&) = delete;
    PlacesConnection& operator=(const PlacesConnection&) = delete;

    // Throws std::runtime_error with SQLite's message.
    void Execute(const std::string& sql);
    // Each row's columns joined by "|", NULL as "NULL".
    std::vector<std::string> Rows(const std::string& sql);
    // The first row, or empty.
    std::string One(const std::string& sql);

private:
    sqlite3* db_ = nullptr;
};

// A query on a database opened for it alone, read-only.
std::vector<std::string> PlacesRows(const std::filesystem::path& database, const std::string& sql);
std::string PlacesOne(const std::filesystem::path& database, const std::string& sql);

} // namespace kit
