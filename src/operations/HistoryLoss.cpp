/*
 * Finds the profiles whose browsing visits a restore would replace with none, and asks the user
 * about them in one question. Each staged folder is matched by name with one in the profiles
 * folder, and the visits in the two places.sqlite files are counted.
 */
#include "operations/HistoryLoss.h"

#include "operations/HistoryFreePlacesSnapshot.h"
#include "operations/HistoryFreePlacesSql.h"
#include "operations/Texts.h"
#include "platform/Paths.h"

#include <sqlite3.h>

namespace operations {

namespace fs = std::filesystem;

namespace {

// Visits in the database with its log, read without writing a byte; 0
// when it has none, no table of them, or cannot be read.
long long VisitsIn(const fs::path& database) {
    std::error_code error;
    // symlink_status does not follow links, so a linked database counts as having no visits.
    if (!fs::is_regular_file(fs::symlink_status(database, error)))
        return 0;
    try {
        const Database db = OpenDatabase(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        // The content goes into the in-memory connection's main schema, so the queries below run
        // there and not on the file.
        ReadIntoMemory(database, db.get(), "main", [](int, int) {});
        if (!HasTable(db.get(), "main", "moz_historyvisits"))
            return 0;
        return QueryNumber(db.get(), "SELECT count(*) FROM moz_historyvisits");
    } catch (const HistoryFreeError&) {
        return 0;
    }
}

} // namespace

std::vector<std::u16string> ProfilesLosingHistory(const fs::path& staged,
                                                  const fs::path& profilesFolder) {
    std::vector<std::u16string> losing;
    std::error_code error;
    // A missing places.sqlite may leave `error` set, but increment overwrites it before the loop
    // condition reads it.
    for (fs::directory_iterator it(staged, error), end; !error && it != end; it.increment(error)) {
        const fs::path places = it->path() / "places.sqlite";
        if (!fs::is_regular_file(fs::symlink_status(places, error)))
            continue;
        // With 0 staged visits and 5 in the profile the name is listed; a single staged visit is
        // enough to leave it out. The profile's database is loaded only when the staged one counts
        // 0.
        if (VisitsIn(places) == 0 &&
            VisitsIn(profilesFolder / it->path().filename() / "places.sqlite") > 0)
            losing.push_back(platform::FromPath(it->path().filename()));
    }
    return losing;
}

bool ConfirmHistoryLoss(Form& form, const fs::path& staged, const fs::path& profilesFolder) {
    const std::vector<std::u16string> losing = ProfilesLosingHistory(staged, profilesFolder);
    if (losing.empty())
        return true;
    std::u16string names;
    for (const std::u16string& name : losing)
        names += (names.empty() ? u"" : u", ") + name;
    return form.ShowMessage(BoxKind::Confirmation, texts::HistoryLossQuestion(names),
                            BoxButton::Yes | BoxButton::No | BoxButton::DefaultNo) ==
           BoxButton::Yes;
}

} // namespace operations
