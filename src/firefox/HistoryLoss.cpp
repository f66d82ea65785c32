#include "firefox/HistoryLoss.h"

#include "firefox/places/HistoryFreePlacesSnapshot.h"
#include "firefox/places/HistoryFreePlacesSql.h"
#include "platform/Paths.h"

#include <sqlite3.h>

namespace firefox {

namespace fs = std::filesystem;

namespace {

// Visits to pages in the database with its log (downloads are not browsing
// history, and a backup that keeps them keeps their visits), read without
// writing a byte; 0 when it has none, no table of them, or cannot be read.
long long VisitsIn(const fs::path& database) {
    std::error_code error;
    if (!fs::is_regular_file(fs::symlink_status(database, error)))
        return 0;
    try {
        const Database db = OpenDatabase(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        ReadIntoMemory(database, db.get(), "main", [](int, int) {});
        if (!HasTable(db.get(), "main", "moz_historyvisits"))
            return 0;
        constexpr int kDownloadVisit = 7; // Firefox's TRANSITION_DOWNLOAD
        return QueryNumber(db.get(), "SELECT count(*) FROM moz_historyvisits WHERE visit_type <> " +
                                         std::to_string(kDownloadVisit));
    } catch (const HistoryFreeError&) {
        return 0;
    }
}

} // namespace

std::vector<std::u16string> ProfilesLosingHistory(const fs::path& staged,
                                                  const fs::path& profilesFolder) {
    std::vector<std::u16string> losing;
    std::error_code error;
    for (fs::directory_iterator it(staged, error), end; !error && it != end; it.increment(error)) {
        const fs::path places = it->path() / "places.sqlite";
        if (!fs::is_regular_file(fs::symlink_status(places, error)))
            continue;
        if (VisitsIn(places) == 0 &&
            VisitsIn(profilesFolder / it->path().filename() / "places.sqlite") > 0)
            losing.push_back(platform::FromPath(it->path().filename()));
    }
    return losing;
}

} // namespace firefox
