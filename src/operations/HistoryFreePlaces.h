#pragma once
// Bookmarks without the browsing history. Firefox keeps both in one
// database, places.sqlite, so a backup that leaves out the history item
// would lose the bookmarks with it; instead it carries for each profile a
// copy of that database with the history taken out, as Firefox's own
// "clear all history" leaves it.

#include "ui/Form.h"

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace operations {

// Why a history-free copy could not be made; what() is UTF-8.
class HistoryFreeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The backup items call for it: "Browsing History" unticked, "Bookmarks" ticked.
bool WantsHistoryFreePlaces(const std::vector<ui::BackupItem>& items);

// Writes `copy`, a new database, from the places database `database` of a
// closed Firefox, read with its log as SQLite reads it, without touching
// anything beside `database`. Bookmarks, their folders, tags, keywords and
// annotations stay; visits, places no bookmark or keyword uses, input
// history, page interactions and origin statistics go; visit counts and
// dates are reset and frecencies left for Firefox to work out again. The
// copy is vacuumed, so nothing of the history stays in its free pages.
// `workFolder`, an existing private folder, takes the database's files
// while SQLite reads them. Throws HistoryFreeError.
void WriteHistoryFreePlaces(const std::u16string& database, const std::u16string& copy,
                            const std::u16string& workFolder);

// For each profile directly inside `profilesFolder` that has a
// places.sqlite, writes its history-free copy to
// `into`/PROFILE/places.sqlite, the profile's folder and the file taking the
// modes and times of the originals, so that the copies can be added to a
// backup as they are. Returns how many it wrote. Throws HistoryFreeError.
std::size_t WriteHistoryFreeCopies(const std::u16string& profilesFolder,
                                   const std::u16string& into);

} // namespace operations
