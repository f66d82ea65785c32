// The history-free copy of a large places database, timed (read in memory,
// the history taken out there, only the result written), with the peak
// memory of each run, and how soon a stop asked for ends it.
//
//   build/bin/history-free-bench [rounds=3] [visits=300000] [bookmarks=25000]
//
// It makes the database from the Firefox 153 fixture's places.sqlite: a
// third as many history-only pages as visits, the bookmarks in folders with
// keywords and tags, downloads, input history and page interactions, and
// the latest tenth of the visits left in the log. Each run happens in a
// process of its own, so that its peak memory is its own.
#include "firefox/places/HistoryFreePlaces.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sqlite3.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A failed statement ends the process with status 1 after printing SQLite's message and the SQL,
// so the callers go on without checking a result.
void Run(sqlite3* db, const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        std::fprintf(stderr, "%s in %s\n", message ? message : "?", sql.c_str());
        std::exit(1);
    }
}

// One statement run for many rows.
class Insert {
public:
    // Prepares the statement once, and the call operator then binds, steps and resets it for a row
    // at a time. The connection must outlive the object, since the error path and the destructor
    // both still use the statement.
    Insert(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "%s in %s\n", sqlite3_errmsg(db), sql);
            std::exit(1);
        }
    }
    ~Insert() { sqlite3_finalize(statement_); }
    // The fold over the comma operator runs from left to right, so the first argument goes to
    // parameter 1, the second to parameter 2 and so on. Pass as many values as the SQL has
    // question marks: a reset keeps the old bindings, and one left out would silently repeat the
    // previous row's value.
    template <class... Values> void operator()(const Values&... values) {
        int column = 0;
        (Bind(++column, values), ...);
        // An INSERT returns no rows, so anything but SQLITE_DONE is an error, a broken constraint
        // for example.
        if (sqlite3_step(statement_) != SQLITE_DONE) {
            std::fprintf(stderr, "%s\n", sqlite3_errmsg(sqlite3_db_handle(statement_)));
            std::exit(1);
        }
        sqlite3_reset(statement_);
    }

private:
    // The overloads take long long, int and string only. An unsigned 64-bit value would be
    // ambiguous between the first two, which is why the callers cast what they draw from random64.
    void Bind(int column, long long value) { sqlite3_bind_int64(statement_, column, value); }
    void Bind(int column, int value) { sqlite3_bind_int64(statement_, column, value); }
    // SQLITE_TRANSIENT makes SQLite take its own copy of the text, as most strings passed here are
    // temporaries while the binding outlasts the call.
    void Bind(int column, const std::string& value) {
        sqlite3_bind_text(statement_, column, value.c_str(), int(value.size()), SQLITE_TRANSIENT);
    }
    sqlite3_stmt* statement_ = nullptr;
};

// The seed is fixed, so one build given the same counts draws the same pages and visits every
// time, and timings from separate runs can be compared.
std::mt19937_64 random64(153);

// Twelve characters out of an alphabet of exactly 64, so the remainder favours no letter.
// Uniqueness rests on chance alone; nothing here checks for a repeat.
std::string Guid() {
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string guid;
    for (int i = 0; i < 12; ++i)
        guid += kLetters[random64() % 64];
    return guid;
}

// A constant instead of the clock, so the dates in the data do not depend on the day of the run.
constexpr long long kNow = 1797469538190812; // microseconds, as Firefox counts
constexpr int kSites = 5000;

std::string UrlOf(long long page) {
    return "https://www.site" + std::to_string(page % kSites) + ".example/section" +
           std::to_string(page % 97) + "/article-" + std::to_string(page) +
           ".html?ref=feed&id=" + std::to_string(random64() % 1000000007);
}

// The places database (and its icons) of someone who browses a lot.
void MakePlaces(const fs::path& places, const fs::path& icons, long long visits,
                long long bookmarks) {
    sqlite3* db = nullptr;
    sqlite3_open(places.c_str(), &db);
    Run(db, "PRAGMA journal_mode = WAL");
    // By default SQLite moves the log into the database once it has grown enough. Turned off, the
    // log is emptied only by the explicit checkpoint in the visits loop.
    Run(db, "PRAGMA wal_autocheckpoint = 0");
    // Closing the last connection normally folds the log into the database and deletes it; this
    // setting turns that off, since the runs are meant to find a log beside the database.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    // With the defaults of 300000 visits and 25000 bookmarks this makes 100000 history pages,
    // 125000 pages in all and 1000 downloads. Pages 0 to 99999 are history only and 100000 to
    // 124999 are bookmarked; a page's row id is its number plus 1000, so the other tables can
    // refer to it without a lookup.
    const long long historyPages = visits / 3;
    const long long pages = historyPages + bookmarks;
    const long long downloads = visits / 300;
    // One transaction around the bulk of the inserts, as a commit for every row would take far
    // longer.
    Run(db, "BEGIN");
    {
        Insert origin(db, "INSERT INTO moz_origins(id, prefix, host, frecency) VALUES (?, "
                          "'https://', ?, 100)");
        for (int site = 0; site < kSites; ++site)
            origin(1000 + site, "www.site" + std::to_string(site) + ".example");
        Insert place(db, "INSERT INTO moz_places(id, url, title, rev_host, visit_count, frecency, "
                         "last_visit_date, guid, url_hash, origin_id) VALUES (?, ?, ?, ?, ?, ?, ?, "
                         "?, ?, ?)");
        for (long long page = 0; page < pages; ++page) {
            const std::string host = "www.site" + std::to_string(page % kSites) + ".example";
            place(1000 + page, UrlOf(page), "Article " + std::to_string(page) + " about a topic",
                  std::string(host.rbegin(), host.rend()) + ".", 3, 100, kNow - page * 1000, Guid(),
                  static_cast<long long>(random64() >> 16), 1000 + page % kSites);
        }
        Insert folder(db, "INSERT INTO moz_bookmarks(id, type, parent, position, title, dateAdded, "
                          "lastModified, guid) VALUES (?, 2, ?, ?, ?, 1, 1, ?)");
        // The added one keeps the count above zero, since the bookmarks are dealt out by a
        // remainder and a division by it. 25000 bookmarks make 251 folders.
        const int folders = int(bookmarks / 100) + 1;
        // The parents are 2, 5 and 8 in turn, as f % 3 is taken before the multiplication.
        for (int f = 0; f < folders; ++f)
            folder(100000 + f, 2 + f % 3 * 3, f, "Folder " + std::to_string(f), Guid());
        Insert bookmark(db, "INSERT INTO moz_bookmarks(id, type, fk, parent, position, title, "
                            "dateAdded, lastModified, guid) VALUES (?, 1, ?, ?, ?, ?, 1, 1, ?)");
        // Bookmarks are dealt to the folders like cards, so positions within a folder have no
        // gaps: with 251 folders, bookmark 502 lands in the first folder at position 2.
        for (long long b = 0; b < bookmarks; ++b)
            bookmark(200000 + b, 1000 + historyPages + b, 100000 + b % folders, b / folders,
                     "Bookmark " + std::to_string(b), Guid());
        Insert keyword(db, "INSERT INTO moz_keywords(keyword, place_id) VALUES (?, ?)");
        for (long long k = 0; k < bookmarks / 50; ++k)
            keyword("kw" + std::to_string(k), 1000 + historyPages + k * 50);
        // Has to follow the bookmark and keyword inserts, because it counts the rows they left. A
        // page with a bookmark and a keyword gets 2, a history page 0.
        Run(db, "UPDATE moz_places SET foreign_count = (SELECT count(*) FROM moz_bookmarks b WHERE "
                "b.fk = moz_places.id) + (SELECT count(*) FROM moz_keywords k WHERE k.place_id = "
                "moz_places.id)");
        Run(db, "INSERT INTO moz_anno_attributes(id, name) VALUES (100, "
                "'downloads/destinationFileURI')");
        Insert download(db, "INSERT INTO moz_annos(place_id, anno_attribute_id, content) VALUES "
                            "(?, 100, ?)");
        // Download d belongs to page 7d. That stays among the history-only pages, as there are a
        // hundred times as many of those as downloads, and the visits loop gives the same pages
        // their download visits.
        for (long long d = 0; d < downloads; ++d)
            download(1000 + d * 7, "file:///home/user/Downloads/file" + std::to_string(d) + ".pdf");
        Insert input(db, "INSERT OR IGNORE INTO moz_inputhistory(place_id, input, use_count) "
                         "VALUES (?, ?, 1)");
        // The remainder applies to i * 13, before 1000 is added, so the id always belongs to a
        // generated page. Once the pages wrap around, a pair of page and input can come up again,
        // and OR IGNORE drops the repeat.
        for (long long i = 0; i < visits / 60; ++i)
            input(1000 + i * 13 % pages, "art" + std::to_string(i % 500));
        Insert metadata(db, "INSERT INTO moz_places_metadata(place_id, created_at, updated_at, "
                            "total_view_time) VALUES (?, ?, ?, 5000)");
        for (long long m = 0; m < visits / 15; ++m)
            metadata(1000 + m * 3 % pages, 1000 + m, 2000 + m);
    }
    Insert visit(db, "INSERT INTO moz_historyvisits(place_id, visit_date, visit_type, from_visit) "
                     "VALUES (?, ?, ?, ?)");
    // Visits to the history pages, and to half of the bookmarked ones.
    const long long visited = historyPages + bookmarks / 2;
    for (long long v = 0; v < visits; ++v) {
        // The checkpoint cannot run inside the open write transaction, hence the commit before it
        // and the new BEGIN after. TRUNCATE cuts the log to zero bytes, so it then holds only what
        // follows: with 300000 visits, those from 270000 on and the ANALYZE results.
        if (v == visits * 9 / 10) { // the rest stays in the log
            Run(db, "COMMIT");
            Run(db, "PRAGMA wal_checkpoint(TRUNCATE)");
            Run(db, "BEGIN");
        }
        // The first visits go to the download pages with type 7, matching the annotations made
        // above. The others pick a page at random and get type 2 when v % 6 is 5, otherwise type
        // 1: visit 1001 gets 2, visit 1002 gets 1. Dates lie one second apart, the last one second
        // before kNow.
        const long long page = v < downloads ? v * 7 : static_cast<long long>(random64() % visited);
        visit(1000 + page, kNow - (visits - v) * 1000000, v < downloads ? 7 : int(1 + v % 6 / 5),
              v > 0 ? v : 0);
    }
    Run(db, "COMMIT");
    // Statistics that fit the data, as Firefox's upkeep keeps them.
    Run(db, "ANALYZE");
    sqlite3_close(db);

    sqlite3_open(icons.c_str(), &db);
    Run(db, "BEGIN");
    {
        Insert page(db, "INSERT INTO moz_pages_w_icons(id, page_url, page_url_hash) VALUES (?, ?, "
                        "?)");
        Insert icon(db, "INSERT INTO moz_icons(id, icon_url, fixed_icon_url_hash, width, root, "
                        "data) VALUES (?, ?, ?, 16, ?, randomblob(600))");
        Insert link(db, "INSERT INTO moz_icons_to_pages(page_id, icon_id) VALUES (?, ?)");
        // Every fourth page gets an icon of its own, with the page's id used for the icon as well,
        // so the link row needs no lookup. The site icons below start at 1000000, so the two
        // ranges stay apart only while there are fewer than about 999000 pages.
        for (long long p = 0; p < pages; p += 4) {
            page(1000 + p, UrlOf(p), static_cast<long long>(random64() >> 16));
            icon(1000 + p, "https://www.site" + std::to_string(p) + ".example/icon.png",
                 static_cast<long long>(random64() >> 16), 0);
            link(1000 + p, 1000 + p);
        }
        for (int site = 0; site < kSites; ++site)
            icon(1000000 + site, "https://www.site" + std::to_string(site) + ".example/favicon.ico",
                 static_cast<long long>(random64() >> 16), 1);
    }
    Run(db, "COMMIT");
    sqlite3_close(db);
}

// For the timed runs: the copy is never asked to stop and its progress is dropped, so neither adds
// noticeable work to the figures.
struct Unstopped : platform::Work {
    bool StopRequested() const override { return false; }
    void SetPercent(int) override {}
};

// Asks to stop once the copy has reached a percentage, and notes when.
struct StopAt : platform::Work {
    explicit StopAt(int at) : at_(at) {}
    bool StopRequested() const override { return asked_; }
    // The copy's own progress report triggers the stop, and the next StopRequested call returns
    // true. Percentages may skip values, hence the >=; the asked_ check keeps the first moment, so
    // later reports cannot shorten the measured time. askedAt means nothing before that.
    void SetPercent(int percent) override {
        if (!asked_ && percent >= at_) {
            asked_ = true;
            askedAt = std::chrono::steady_clock::now();
        }
    }
    std::chrono::steady_clock::time_point askedAt;

private:
    int at_;
    bool asked_ = false;
};

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs `body` in a child process; prints its line with the child's peak memory.
template <class Body> void InChild(const char* name, Body body) {
    // Text still in the buffer would be copied by the fork and printed by both processes.
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        const std::string line = body();
        std::printf("%-44s %s", name, line.c_str());
        std::fflush(stdout);
        // _exit leaves without running the parent's exit handlers or destructors in the child. It
        // does not flush stdio either, so the flush before it is what gets the line out.
        _exit(0);
    }
    int status = 0;
    rusage usage{};
    // wait4 returns the usage of this one child, where getrusage would give the largest of all
    // children so far. Linux counts ru_maxrss in kilobytes. The parent prints only after the wait,
    // so the figure completes the line the child began.
    wait4(child, &status, 0, &usage);
    std::printf("   peak memory %6.1f MB\n", usage.ru_maxrss / 1024.0);
}

// The clock stops before the file's size is read. The size is that of `result` alone: in the run
// with favicons the time covers both copies but the megabytes only the places one.
std::string Timed(const std::function<void()>& run, const fs::path& result) {
    const auto start = std::chrono::steady_clock::now();
    run();
    const double seconds = SecondsSince(start);
    char line[128];
    std::snprintf(line, sizeof line, "%7.2f s, copy %6.1f MB", seconds,
                  fs::file_size(result) / 1048576.0);
    return line;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
    const long long visits = argc > 2 ? std::atoll(argv[2]) : 300000;
    const long long bookmarks = argc > 3 ? std::atoll(argv[3]) : 25000;

    // The process id in the name keeps two benchmarks running at once out of each other's files.
    const fs::path root =
        fs::temp_directory_path() / ("corvane-history-bench-" + std::to_string(getpid()));
    fs::create_directories(root);
    // CORVANE_FIXTURE is a string literal set by the build and joined to its neighbours at compile
    // time. The single quotes let both paths contain spaces.
    const std::string unpack = "tar -xJf '" CORVANE_FIXTURE "' -C '" + root.string() + "'";
    if (std::system(unpack.c_str()) != 0)
        return 1;
    const fs::path profile = root / "firefox" / "ylojbzti.default-esr";
    const fs::path places = profile / "places.sqlite";
    const fs::path icons = profile / "favicons.sqlite";
    // Made in a child as well: the memory this takes stays out of the parent, from which the
    // measured runs are forked, and no SQLite connection is carried across a fork.
    InChild("making the database", [&] {
        MakePlaces(places, icons, visits, bookmarks);
        char line[160];
        std::snprintf(line, sizeof line, "places %.1f MB + log %.1f MB, favicons %.1f MB\n",
                      fs::file_size(places) / 1048576.0,
                      fs::file_size(places.string() + "-wal") / 1048576.0,
                      fs::file_size(icons) / 1048576.0);
        return std::string(line) + std::to_string(visits) + " visits, " +
               std::to_string(bookmarks) + " bookmarks";
    });

    const fs::path copy = root / "copy.sqlite";
    const fs::path iconsCopy = root / "icons.sqlite";
    for (int round = 1; round <= rounds; ++round) {
        std::printf("round %d\n", round);
        InChild("  places, in memory", [&] {
            // Removed before Timed starts its clock, so a run begins without the previous round's
            // copy and the deletion is not counted.
            fs::remove(copy);
            Unstopped work;
            return Timed(
                [&] {
                    firefox::WriteHistoryFreePlaces(places, copy, {}, {}, {true, false, true},
                                                    work);
                },
                copy);
        });
        InChild("  places and favicons, in memory", [&] {
            fs::remove(copy);
            fs::remove(iconsCopy);
            Unstopped work;
            return Timed(
                [&] {
                    firefox::WriteHistoryFreePlaces(places, copy, icons, iconsCopy,
                                                    {true, false, true}, work);
                },
                copy);
        });
        InChild("  places without downloads only", [&] {
            fs::remove(copy);
            Unstopped work;
            return Timed(
                [&] {
                    firefox::WriteHistoryFreePlaces(places, copy, {}, {}, {true, true, false},
                                                    work);
                },
                copy);
        });
    }
    for (const int at : {20, 50, 90})
        InChild(("  a stop asked at " + std::to_string(at) + " %").c_str(), [&] {
            fs::remove(copy);
            // Declared outside the try block so that the handler can still read askedAt. The time
            // runs from the progress report that triggered the stop until the exception arrives
            // here, the copy's own cleanup while unwinding included. A copy that finishes without
            // throwing is reported as not stopped.
            StopAt work(at);
            try {
                firefox::WriteHistoryFreePlaces(places, copy, icons, iconsCopy, {true, false, true},
                                                work);
            } catch (const platform::WorkStopped&) {
                char line[64];
                std::snprintf(line, sizeof line, "%7.1f ms to end",
                              SecondsSince(work.askedAt) * 1000);
                return std::string(line);
            }
            return std::string("not stopped");
        });
    fs::remove_all(root);
}
