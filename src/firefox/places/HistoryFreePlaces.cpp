#include "firefox/places/HistoryFreePlaces.h"

#include "firefox/places/HistoryFreePlacesSnapshot.h"
#include "platform/FileOps.h"
#include "platform/Paths.h"

#include <algorithm>
#include <fstream>
#include <sqlite3.h>

namespace firefox {

namespace fs = std::filesystem;

namespace {

const fs::path kPlaces = "places.sqlite";
const fs::path kFavicons = "favicons.sqlite";

// A part of the work's progress bar, from `from` to `to` percent.
class Stretch {
public:
    Stretch(platform::Work& work, double from, double to) : work_(work), from_(from), to_(to) {}

    platform::Work& Work() const { return work_; }
    // `fraction` of this part done; ends the work here when a stop was asked for.
    void At(double fraction) const {
        work_.ThrowIfStopped();
        work_.SetPercent(static_cast<int>(from_ + (to_ - from_) * fraction));
    }
    Stretch Part(double from, double to) const {
        const double width = to_ - from_;
        return Stretch(work_, from_ + width * from, from_ + width * to);
    }

private:
    platform::Work& work_;
    double from_;
    double to_;
};

std::uintmax_t SizeOf(const fs::path& file) {
    std::error_code ignored;
    std::uintmax_t size = 0;
    for (const char* suffix : {"", "-wal"}) {
        fs::path part = file;
        part += suffix;
        const std::uintmax_t bytes = fs::file_size(part, ignored);
        if (!ignored)
            size += bytes;
    }
    return size;
}

// Reading takes most of the time; taking out and writing, the rest.
constexpr double kReadShare = 0.6;

// The database into the schema `schema` of `memory`, checked.
void Read(sqlite3* memory, const std::string& schema, const fs::path& database,
          const Stretch& stretch) {
    Execute(memory, "ATTACH ':memory:' AS " + schema);
    // A copy in memory that is thrown away on any failure needs no log.
    Execute(memory, "PRAGMA " + schema + ".journal_mode = OFF");
    const Stretch reading = stretch.Part(0, kReadShare);
    ReadIntoMemory(database, memory, schema, [&reading](int copied, int total) {
        reading.At(total > 0 ? double(copied) / total : 1);
    });
    const std::string check = QueryText(memory, "PRAGMA " + schema + ".quick_check");
    if (check != "ok")
        throw HistoryFreeError(Printable(database) + " is damaged: " + check);
}

// Only the result reaches the disk: a new file, its owner's alone before a
// byte is in it, vacuumed from memory. Statistics that Firefox keeps are
// gathered anew, so that they tell nothing of what was taken out.
void Write(sqlite3* memory, const std::string& schema, const fs::path& copy) {
    if (HasTable(memory, schema, "sqlite_stat1"))
        Execute(memory, "ANALYZE " + schema);
    std::error_code error;
    fs::remove(copy, error);
    std::ofstream(copy, std::ios::binary).close();
    fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write, error);
    if (error || !fs::is_regular_file(copy, error))
        throw HistoryFreeError("cannot create " + Printable(copy) + ": " + error.message());
    Execute(memory, "VACUUM " + schema + " INTO " + Quoted(SqliteName(copy)));
}

int AnswerStop(void* work) {
    return static_cast<const platform::Work*>(work)->StopRequested() ? 1 : 0;
}

void WriteCopies(const fs::path& database, const fs::path& copy, const fs::path& icons,
                 const fs::path& iconsCopy, PlacesKept kept, const Stretch& stretch) {
    const Database memory = OpenDatabase(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    sqlite3* db = memory.get();
    // Not a byte in a temporary file either.
    Execute(db, "PRAGMA temp_store = MEMORY");
    // A long statement answers a stop too.
    sqlite3_progress_handler(db, 10000, AnswerStop, &stretch.Work());

    const double placesShare =
        icons.empty() ? 1.0 : double(SizeOf(database)) / (SizeOf(database) + SizeOf(icons) + 1);
    const Stretch places = stretch.Part(0, placesShare);
    Read(db, "places", database, places);
    Execute(db, "BEGIN");
    TakeOutOfPlaces(db, "places", kept);
    Execute(db, "COMMIT");
    places.At(0.8);
    Write(db, "places", copy);
    places.At(1);
    if (icons.empty())
        return;

    const Stretch favicons = stretch.Part(placesShare, 1);
    Read(db, "icons", icons, favicons);
    Execute(db, "BEGIN");
    const bool known = KeepIconsOfPlaces(db, "icons", "places");
    Execute(db, "COMMIT");
    favicons.At(0.8);
    // Icons of a layout not known here stay out: no copy rather than one
    // that might name the pages left out.
    if (known)
        Write(db, "icons", iconsCopy);
    favicons.At(1);
}

void CopyTimesAndMode(const fs::path& from, const fs::path& to) {
    std::error_code ignored;
    fs::permissions(to, fs::status(from, ignored).permissions(), ignored);
    fs::last_write_time(to, fs::last_write_time(from, ignored), ignored);
}

void CopyTime(const fs::path& from, const fs::path& to) {
    std::error_code ignored;
    fs::last_write_time(to, fs::last_write_time(from, ignored), ignored);
}

// Whatever ended the work, the reason that the user reads: a stop is a
// stop, also when SQLite gave it as an interruption.
template <class Body> void Guarded(const Stretch& stretch, Body body) {
    try {
        body();
    } catch (const HistoryFreeError&) {
        stretch.Work().ThrowIfStopped();
        throw;
    }
}

} // namespace

HistoryFreePlan PlanHistoryFree(const std::vector<ItemKind>& leftOut) {
    const CopyRemovals removed = RemovalsOf(leftOut);
    HistoryFreePlan plan;
    plan.kept = {!removed.bookmarks, !removed.history, !removed.downloads};
    plan.copies = !plan.kept.All() && !plan.kept.None();
    // With the history ticked, its pattern keeps the original places.
    if (plan.copies && plan.kept.history)
        plan.exclusions.push_back(u"places.sqlite*");
    if (!plan.kept.All())
        plan.exclusions.push_back(u"favicons.sqlite*");
    plan.sessions = {!removed.history, !removed.cookies, !removed.formData};
    plan.sessionCopies = std::ranges::find(leftOut, ItemKind::StoredSessions) == leftOut.end() &&
                         !plan.sessions.All();
    if (plan.sessionCopies) {
        const auto& own = ItemOf(ItemKind::StoredSessions).patterns;
        plan.exclusions.insert(plan.exclusions.end(), own.begin(), own.end());
    }
    return plan;
}

void WriteHistoryFreePlaces(const fs::path& database, const fs::path& copy, const fs::path& icons,
                            const fs::path& iconsCopy, PlacesKept kept, platform::Work& work) {
    const Stretch whole(work, 0, 100);
    Guarded(whole, [&] { WriteCopies(database, copy, icons, iconsCopy, kept, whole); });
}

std::size_t WriteHistoryFreeCopies(const std::u16string& profilesFolder, const std::u16string& into,
                                   const HistoryFreePlan& plan, platform::Work& work) {
    struct Profile {
        fs::path folder;
        fs::path places; // empty: no copy of the places
        fs::path icons;
        std::uintmax_t size;
    };
    const fs::path root = platform::ToPath(profilesFolder);
    std::vector<Profile> profiles;
    std::uintmax_t total = 0;
    std::error_code error;
    for (fs::directory_iterator entry(root, error); !error && entry != fs::directory_iterator();
         entry.increment(error)) {
        std::error_code ignored;
        if (entry->is_symlink(ignored) || !entry->is_directory(ignored))
            continue;
        Profile profile{entry->path(), {}, {}, 0};
        if (plan.copies && fs::is_regular_file(entry->path() / kPlaces, ignored)) {
            profile.places = entry->path() / kPlaces;
            profile.size = SizeOf(profile.places);
            if (fs::is_regular_file(entry->path() / kFavicons, ignored)) {
                profile.icons = entry->path() / kFavicons;
                profile.size += SizeOf(profile.icons);
            }
        }
        total += profile.size + 1;
        profiles.push_back(profile);
    }
    if (error)
        throw HistoryFreeError("cannot read " + Printable(root) + ": " + error.message());

    std::uintmax_t done = 0;
    std::size_t copied = 0;
    for (const Profile& profile : profiles) {
        const Stretch stretch(work, 100.0 * done / total,
                              100.0 * (done + profile.size + 1) / total);
        done += profile.size + 1;
        // One level at a time, never the pending folder itself: a signal's
        // handler may just have removed it, and it must stay removed.
        const fs::path folder = platform::ToPath(into) / profile.folder.filename();
        fs::create_directory(folder.parent_path(), error);
        if (!error)
            fs::create_directory(folder, error);
        if (error)
            throw HistoryFreeError("cannot create " + Printable(folder) + ": " + error.message());
        std::size_t written = 0;
        Guarded(stretch, [&] {
            try {
                if (!profile.places.empty()) {
                    WriteCopies(profile.places, folder / kPlaces, profile.icons, folder / kFavicons,
                                plan.kept, stretch);
                    CopyTime(profile.places, folder / kPlaces);
                    if (!profile.icons.empty())
                        CopyTime(profile.icons, folder / kFavicons);
                    ++written;
                }
                if (plan.sessionCopies)
                    written += WriteSessionCopies(profile.folder, folder, plan.sessions);
                stretch.At(1);
            } catch (const HistoryFreeError& failure) {
                // Which profile, whatever SQLite's own words say.
                throw HistoryFreeError("the profile \"" + Printable(profile.folder.filename()) +
                                       "\": " + failure.what());
            }
        });
        if (written == 0) {
            platform::RemoveTree(folder, error);
            continue;
        }
        CopyTimesAndMode(profile.folder, folder);
        ++copied;
    }
    return copied;
}

} // namespace firefox
