#pragma once
// What the backup items leave out of Firefox's databases of pages. Firefox
// keeps bookmarks, browsing history and downloads in one database,
// places.sqlite, and the icons of those pages in another, favicons.sqlite,
// so no file pattern leaves out one kind and keeps the others. When the
// items keep some of the three but not all, each profile's two databases go
// into the backup as copies without what was left out, and the originals
// stay out. A copy is made in memory from the database and its log as
// SQLite reads them; only the finished copy is written, privately, and the
// profile is never written.

#include "firefox/BackupItems.h"
#include "firefox/places/HistoryFreePlacesSql.h"
#include "firefox/places/HistoryFreePlacesTables.h"
#include "firefox/places/HistoryFreeSessions.h"
#include "platform/Runner.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace firefox {

struct HistoryFreePlan {
    PlacesKept kept;
    // Copies of places.sqlite and favicons.sqlite take the originals' place.
    bool copies = false;
    SessionKept sessions;
    // Copies of the session files take the originals' place.
    bool sessionCopies = false;
    // What the backup leaves out besides the items' own patterns: the
    // originals of the copies, and the icons of pages when no page is kept.
    std::vector<std::u16string> exclusions; // name patterns, as the items have them

    bool AnyCopies() const { return copies || sessionCopies; }
};

// What the backup does with the databases when it leaves out `leftOut`.
HistoryFreePlan PlanHistoryFree(const std::vector<ItemKind>& leftOut);

// Writes `copy`, a new file readable by its owner alone, from the places
// database `database` of a closed Firefox, without what `kept` leaves out,
// and, when `icons` is not empty, `iconsCopy` from that favicons database
// with the icons of the pages the copy keeps. The copies are vacuumed, so
// nothing left out stays in their free pages. `work` answers a stop and
// takes the percentage. Throws HistoryFreeError, or platform::WorkStopped.
void WriteHistoryFreePlaces(const std::filesystem::path& database,
                            const std::filesystem::path& copy, const std::filesystem::path& icons,
                            const std::filesystem::path& iconsCopy, PlacesKept kept,
                            platform::Work& work);

// For each profile directly inside `profilesFolder`, writes the copies the
// plan calls for to `into`/PROFILE/, the profile's folder taking the mode
// and times of the original, so that the copies can be added to a backup as
// they are. Returns how many profiles it copied. Throws HistoryFreeError, or
// platform::WorkStopped.
std::size_t WriteHistoryFreeCopies(const std::u16string& profilesFolder, const std::u16string& into,
                                   const HistoryFreePlan& plan, platform::Work& work);

} // namespace firefox
