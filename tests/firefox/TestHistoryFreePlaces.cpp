// A backup keeps of Firefox's bookmarks, browsing history and downloads what
// the items keep: each profile's places.sqlite and favicons.sqlite go in as
// copies without the rest, read with their logs from a profile that is left
// as it was, byte for byte. With the real SQLite and the real 7-Zip, on the
// Firefox 153 fixture.
#include "ChildRun.h"
#include "FakeForm.h"
#include "FileTree.h"
#include "PlacesQuery.h"
#include "Sandbox.h"
#include "flows/FormFlows.h"
#include "firefox/places/HistoryFreePlaces.h"
#include "flows/PasswordBoxes.h"
#include "flows/Texts.h"

#include <gtest/gtest.h>
#include <limits>
#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace texts = flows::texts;

namespace {

namespace fs = std::filesystem;

const fs::path kProfile = "ylojbzti.default-esr";

// What a user's history and bookmarks add to the fixture: a visited and
// bookmarked page with a tag, a keyword, an annotation and input history,
// and a visited page no bookmark uses, each with an origin of its own.
constexpr char kUsersPlaces[] = R"(
INSERT INTO moz_origins(id, prefix, host, frecency) VALUES
  (100, 'https://', 'kept.example', 500), (101, 'https://', 'gone.example', 300);
INSERT INTO moz_places(id, url, title, rev_host, visit_count, typed, frecency, last_visit_date,
                       guid, url_hash, origin_id) VALUES
  (100, 'https://kept.example/page', 'Kept page', 'elpmaxe.tpek.', 3, 1, 500, 1797469538190817,
   'keptplace001', 1, 100),
  (101, 'https://gone.example/page', 'Gone page', 'elpmaxe.enog.', 2, 0, 300, 1797469538190815,
   'goneplace001', 2, 101);
INSERT INTO moz_historyvisits(place_id, visit_date, visit_type) VALUES
  (100, 1797469538190812, 1), (100, 1797469538190813, 2), (100, 1797469538190814, 1),
  (101, 1797469538190812, 1), (101, 1797469538190815, 1);
INSERT INTO moz_bookmarks(id, type, fk, parent, position, title, dateAdded, lastModified, guid)
  VALUES (100, 1, 100, 3, 0, 'Kept page', 1, 1, 'keptbookmrk1'),
         (101, 2, NULL, 4, 0, 'kepttag', 1, 1, 'kepttagfldr1'),
         (102, 1, 100, 101, 0, NULL, 1, 1, 'kepttagitem1');
INSERT INTO moz_keywords(keyword, place_id) VALUES ('kk', 100);
UPDATE moz_places SET foreign_count = 3 WHERE id = 100;
INSERT INTO moz_anno_attributes(id, name) VALUES (100, 'test/anno');
INSERT INTO moz_annos(place_id, anno_attribute_id, content) VALUES (100, 100, 'kept'),
                                                                   (101, 100, 'gone');
INSERT INTO moz_inputhistory(place_id, input, use_count) VALUES (100, 'zqx', 1), (101, 'gon', 1);
INSERT INTO moz_meta(key, value) VALUES ('origin_frecency_count', 3), ('origin_frecency_sum', 900);
INSERT INTO moz_origins(id, prefix, host, frecency) VALUES (102, 'https://', 'dl.example', 0);
INSERT INTO moz_places(id, url, title, rev_host, visit_count, frecency, last_visit_date, guid,
                       url_hash, origin_id) VALUES
  (102, 'https://dl.example/file.bin', 'file.bin', 'elpmaxe.ld.', 0, 0, 1797469538190816,
   'downloaded01', 3, 102);
INSERT INTO moz_historyvisits(place_id, visit_date, visit_type) VALUES
  (102, 1797469538190816, 7), (100, 1797469538190817, 7);
INSERT INTO moz_anno_attributes(id, name) VALUES (101, 'downloads/destinationFileURI');
INSERT INTO moz_annos(place_id, anno_attribute_id, content) VALUES
  (102, 101, 'file:///home/u/Downloads/file.bin'), (100, 101, 'file:///home/u/Downloads/page');
)";

// Icons of the kept page, of the page only the history knows, and of the
// two sites; Firefox keeps a site's icon for no page in particular.
constexpr char kUsersIcons[] = R"(
INSERT INTO moz_pages_w_icons(id, page_url, page_url_hash) VALUES
  (100, 'https://kept.example/page', 1), (101, 'https://gone.example/page', 2);
INSERT INTO moz_icons(id, icon_url, fixed_icon_url_hash, width, root, data) VALUES
  (100, 'https://kept.example/icon.png', 1, 16, 0, x'01'),
  (101, 'https://gone.example/icon.png', 2, 16, 0, x'02'),
  (102, 'https://www.kept.example/favicon.ico', 3, 16, 1, x'03'),
  (103, 'https://gone.example/favicon.ico', 4, 16, 1, x'04');
INSERT INTO moz_icons_to_pages(page_id, icon_id) VALUES (100, 100), (101, 101);
)";

// A work that is never stopped, for the copy alone.
struct Unstopped : platform::Work {
    bool StopRequested() const override { return false; }
    void SetPercent(int percent) override { percents.push_back(percent); }
    std::vector<int> percents;
};

// What must come through unchanged.
const std::vector<std::string> kKept = {
    "SELECT sql FROM sqlite_master ORDER BY name",
    "SELECT * FROM moz_bookmarks ORDER BY id",
    "SELECT * FROM moz_keywords ORDER BY id",
    "SELECT * FROM moz_items_annos ORDER BY id",
    "SELECT * FROM moz_bookmarks_deleted ORDER BY guid",
    "SELECT id, url, title, guid, url_hash, origin_id FROM moz_places WHERE id IN "
    "(SELECT fk FROM moz_bookmarks) ORDER BY id",
};

std::map<std::string, std::vector<std::string>> Read(const fs::path& db,
                                                     const std::vector<std::string>& queries) {
    kit::PlacesConnection connection(db, true);
    std::map<std::string, std::vector<std::string>> result;
    for (const std::string& sql : queries)
        result[sql] = connection.Rows(sql);
    return result;
}

// What the history-free copy must hold, whatever it came from.
void ExpectNoHistory(const fs::path& db) {
    kit::PlacesConnection places(db, true);
    EXPECT_EQ(places.One("PRAGMA integrity_check"), "ok");
    for (const char* empty :
         {"SELECT * FROM moz_historyvisits", "SELECT * FROM moz_inputhistory",
          "SELECT * FROM moz_places_metadata",
          "SELECT id FROM moz_places WHERE visit_count <> 0 OR last_visit_date IS NOT NULL "
          "OR typed <> 0 OR recalc_frecency <> 1",
          // every place is used by a bookmark or a keyword, and counts them
          "SELECT id FROM moz_places p WHERE foreign_count <> "
          "(SELECT count(*) FROM moz_bookmarks WHERE fk = p.id) + "
          "(SELECT count(*) FROM moz_keywords WHERE place_id = p.id) OR foreign_count = 0",
          // origins are exactly those of the places left
          "SELECT id FROM moz_origins WHERE id NOT IN (SELECT origin_id FROM moz_places)",
          "SELECT id FROM moz_places WHERE origin_id NOT IN (SELECT id FROM moz_origins)",
          "SELECT place_id FROM moz_annos WHERE place_id NOT IN (SELECT id FROM moz_places)",
          "SELECT key FROM moz_meta WHERE key LIKE 'origin%'"})
        EXPECT_EQ(places.Rows(empty), std::vector<std::string>{}) << empty;
}

class HistoryFreePlaces : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(sandbox.UnpackFixture()); }

    fs::path Places() const { return sandbox.profiles / kProfile / "places.sqlite"; }
    fs::path Icons() const { return sandbox.profiles / kProfile / "favicons.sqlite"; }

    // The user's history, bookmarks, downloads and icons, left in the logs
    // as a killed or running Firefox leaves them.
    void AddUsersPlaces() {
        for (const auto& [database, sql] :
             {std::pair{Places(), kUsersPlaces}, std::pair{Icons(), kUsersIcons}}) {
            firefox.push_back(std::make_unique<kit::PlacesConnection>(database, false));
            firefox.back()->Execute("PRAGMA wal_autocheckpoint = 0");
            firefox.back()->Execute(std::string("BEGIN;") + sql + "COMMIT;");
        }
    }

    kit::Sandbox sandbox;
    std::vector<std::unique_ptr<kit::PlacesConnection>> firefox; // open: the logs stay
};

// The profile is only read, the latest changes in the logs are in the
// copies, and the copies hold nothing of the history, not even in their
// free pages.
TEST_F(HistoryFreePlaces, CopyKeepsTheBookmarksFromTheLogAndDropsTheHistory) {
    AddUsersPlaces();
    const auto source = Read(Places(), kKept);
    const kit::FileTree profileBefore = kit::Snapshot(sandbox.profiles);

    kit::TempFolder work("corvane-places");
    const fs::path copy = work / "places.sqlite";
    const fs::path icons = work / "favicons.sqlite";
    Unstopped unstopped;
    firefox::WriteHistoryFreePlaces(Places(), copy, Icons(), icons, {true, false, false},
                                       unstopped);

    EXPECT_EQ(kit::Difference(profileBefore, kit::Snapshot(sandbox.profiles)), "");
    EXPECT_EQ(Read(copy, kKept), source);
    ExpectNoHistory(copy);
    EXPECT_EQ(kit::PlacesRows(copy, "SELECT id FROM moz_places ORDER BY id"),
              (std::vector<std::string>{"1", "2", "3", "4", "100"}));
    EXPECT_EQ(kit::PlacesRows(copy, "SELECT id FROM moz_annos"), std::vector<std::string>{"1"});
    EXPECT_EQ(kit::PlacesRows(icons, "SELECT page_url FROM moz_pages_w_icons WHERE id >= 100"),
              std::vector<std::string>{"https://kept.example/page"});
    EXPECT_EQ(kit::PlacesRows(icons, "SELECT id FROM moz_icons WHERE id >= 100 ORDER BY id"),
              (std::vector<std::string>{"100", "102"}));
    EXPECT_EQ(kit::PlacesOne(icons, "PRAGMA integrity_check"), "ok");
    for (const fs::path& file : {copy, icons})
        for (const char* gone : {"gone.example", "fffacts", "zqx", "dl.example", "Downloads"})
            EXPECT_EQ(kit::Contents(file).find(gone), std::string::npos) << file << ": " << gone;
    EXPECT_FALSE(unstopped.percents.empty());
    EXPECT_EQ(unstopped.percents.back(), 100);
#ifndef _WIN32
    for (const fs::path& file : {copy, icons}) { // private from the first byte
        struct stat status {};
        ASSERT_EQ(stat(file.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0600u);
    }
#endif
    // Only the copies: no log, no temporary file.
    EXPECT_EQ(std::distance(fs::directory_iterator(work.path()), fs::directory_iterator()), 2);
}

// Answers a stop from its `stopAt`th question on, and counts the questions.
struct StopAt : platform::Work {
    explicit StopAt(long stopAt) : stopAt_(stopAt) {}
    bool StopRequested() const override { return ++asked >= stopAt_; }
    void SetPercent(int) override {}
    mutable long asked = 0;

private:
    long stopAt_;
};

// A stop asked for at any point ends the copy there, whether the copy is
// between its steps or inside a long statement of SQLite's: a stop, never
// a failure, and never a finished copy.
TEST_F(HistoryFreePlaces, AStopAtAnyPointEndsTheCopy) {
    AddUsersPlaces();
    kit::TempFolder work("corvane-places");
    const auto copy = [&](platform::Work& asked) {
        firefox::WriteHistoryFreePlaces(Places(), work / "places.sqlite", Icons(),
                                           work / "favicons.sqlite", {true, false, true}, asked);
    };
    StopAt never(std::numeric_limits<long>::max());
    copy(never);
    ASSERT_GT(never.asked, 4);
    for (const long at : {1L, never.asked / 4, never.asked / 2, never.asked * 3 / 4, never.asked}) {
        SCOPED_TRACE(at);
        StopAt stop(at);
        EXPECT_THROW(copy(stop), platform::WorkStopped);
    }
}

// Each kind of data in the database goes with its item, and only with it;
// a page stays while anything kept uses it, and its icon with it.
struct Choice {
    const char* name;
    firefox::PlacesKept kept;
    std::vector<std::string> places; // the user's places left
    std::vector<std::string> visits; // their visits: place and type
    std::vector<std::string> annos;  // page annotations on the user's places
    std::string bookmarks;           // the user's bookmarks and keywords left
    std::vector<std::string> icons;  // the user's icons left
};

void PrintTo(const Choice& choice, std::ostream* out) {
    *out << choice.name;
}

class KeptByChoice : public HistoryFreePlaces, public testing::WithParamInterface<Choice> {};

TEST_P(KeptByChoice, EachKindGoesWithItsItem) {
    const Choice& choice = GetParam();
    AddUsersPlaces();
    kit::TempFolder work("corvane-places");
    const fs::path copy = work / "places.sqlite";
    const fs::path icons = work / "favicons.sqlite";
    Unstopped unstopped;
    firefox::WriteHistoryFreePlaces(Places(), copy, Icons(), icons, choice.kept, unstopped);

    kit::PlacesConnection places(copy, true);
    EXPECT_EQ(places.One("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(places.Rows("SELECT id FROM moz_places WHERE id >= 100 ORDER BY id"), choice.places);
    EXPECT_EQ(places.Rows("SELECT place_id, visit_type FROM moz_historyvisits WHERE place_id >= "
                          "100 ORDER BY place_id, visit_type"),
              choice.visits);
    EXPECT_EQ(places.Rows("SELECT place_id, anno_attribute_id FROM moz_annos WHERE place_id >= "
                          "100 ORDER BY 1, 2"),
              choice.annos);
    EXPECT_EQ(places.One("SELECT (SELECT count(*) FROM moz_bookmarks WHERE id >= 100 OR fk >= "
                         "100) || '/' || (SELECT count(*) FROM moz_keywords)"),
              choice.bookmarks);
    // What Firefox works out from what is left holds for it.
    EXPECT_EQ(places.Rows("SELECT id FROM moz_places p WHERE foreign_count <> "
                          "(SELECT count(*) FROM moz_bookmarks WHERE fk = p.id) + "
                          "(SELECT count(*) FROM moz_keywords WHERE place_id = p.id) "
                          "OR ifnull(last_visit_date, 0) <> (SELECT ifnull(max(visit_date), 0) "
                          "FROM moz_historyvisits WHERE place_id = p.id)"),
              std::vector<std::string>{});
    EXPECT_EQ(places.Rows("SELECT id FROM moz_origins WHERE id NOT IN (SELECT origin_id FROM "
                          "moz_places)"),
              std::vector<std::string>{});
    EXPECT_EQ(kit::PlacesRows(icons, "SELECT id FROM moz_icons WHERE id >= 100 ORDER BY id"),
              choice.icons);
}

INSTANTIATE_TEST_SUITE_P(
    Items, KeptByChoice,
    testing::Values(Choice{"NoHistory",
                           {true, false, true},
                           {"100", "102"},
                           {"100|7", "102|7"},
                           {"100|100", "100|101", "102|101"},
                           "3/1",
                           {"100", "102"}},
                    Choice{"NoDownloads",
                           {true, true, false},
                           {"100", "101"},
                           {"100|1", "100|1", "100|2", "101|1", "101|1"},
                           {"100|100", "101|100"},
                           "3/1",
                           {"100", "101", "102", "103"}},
                    Choice{"NoBookmarks",
                           {false, true, true},
                           {"100", "101", "102"},
                           {"100|1", "100|1", "100|2", "100|7", "101|1", "101|1", "102|7"},
                           {"100|100", "100|101", "101|100", "102|101"},
                           "0/0",
                           {"100", "101", "102", "103"}},
                    Choice{"DownloadsOnly",
                           {false, false, true},
                           {"100", "102"},
                           {"100|7", "102|7"},
                           {"100|100", "100|101", "102|101"},
                           "0/0",
                           {"100", "102"}}),
    [](const testing::TestParamInfo<Choice>& info) { return std::string(info.param.name); });

// A Firefox that was killed while in its older log mode leaves a rollback
// journal: the copy is the database as it was before the cut-short
// transaction, and the profile keeps both files as they were.
TEST_F(HistoryFreePlaces, AnUnfinishedTransactionIsRolledBackInMemory) {
    kit::TempFolder crashed("corvane-crashed");
    const fs::path database = crashed / "places.sqlite";
    fs::copy_file(Places(), database);
    fs::copy_file(Places().string() + "-wal", database.string() + "-wal");
    {
        kit::PlacesConnection firefox(database, false);
        firefox.Execute("PRAGMA journal_mode = DELETE");
        firefox.Execute("PRAGMA cache_size = 1"); // changes reach the file before the commit
        firefox.Execute(std::string("BEGIN;") + kUsersPlaces);
        firefox.Execute("UPDATE moz_bookmarks SET title = 'half done'");
        // Removed first: MinGW's copy_file does not overwrite.
        for (const char* file : {"places.sqlite", "places.sqlite-journal"}) {
            fs::remove(Places().parent_path() / file);
            fs::copy_file(crashed / file, Places().parent_path() / file);
        }
        fs::remove(Places().string() + "-wal");
    }
    ASSERT_GT(fs::file_size(Places().string() + "-journal"), 0u);
    const kit::FileTree profileBefore = kit::Snapshot(sandbox.profiles);

    kit::TempFolder work("corvane-places");
    Unstopped unstopped;
    firefox::WriteHistoryFreePlaces(Places(), work / "places.sqlite", {}, {},
                                       {true, false, true}, unstopped);

    EXPECT_EQ(kit::Difference(profileBefore, kit::Snapshot(sandbox.profiles)), "");
    EXPECT_EQ(kit::PlacesRows(work / "places.sqlite",
                              "SELECT count(*) FROM moz_bookmarks WHERE title = 'half done' OR "
                              "id >= 100"),
              std::vector<std::string>{"0"});
    EXPECT_EQ(kit::PlacesOne(work / "places.sqlite", "PRAGMA integrity_check"), "ok");
}

// What the archive's places.sqlite is.
enum class PlacesCopy { Original, WithoutHistory, DownloadsOnly };

struct BackupCase {
    const char* name;
    bool bookmarks;
    bool history;
    bool downloads;
    std::u16string password;
    // the profile's entries named places* and favicons*
    std::set<fs::path> databases;
    PlacesCopy copy = PlacesCopy::Original;
    bool withoutDatabase = false; // a profile that has no places.sqlite yet
};

void PrintTo(const BackupCase& backup, std::ostream* out) {
    *out << backup.name;
}

class BackupWithoutHistory : public HistoryFreePlaces,
                             public testing::WithParamInterface<BackupCase> {};

TEST_P(BackupWithoutHistory, BookmarksGoInWithoutTheHistoryOnlyWhenAsked) {
    const BackupCase& backup = GetParam();
    if (backup.withoutDatabase)
        for (const char* file : {"places.sqlite", "places.sqlite-wal"})
            fs::remove(sandbox.profiles / kProfile / file);
    kit::FakeForm form;
    const fs::path file = sandbox.File("backup.cvn");
    form.SetText("BackupFileEdit", file.u16string());
    form.SetChecked("BookmarkCheckBox", backup.bookmarks);
    form.SetChecked("BrowsingHistoryCheckBox", backup.history);
    form.SetChecked("DownloadHistoryCheckBox", backup.downloads);
    form.SetChecked("BackupPasswordCheckBox", !backup.password.empty());
    flows::BackupPasswordCheckBoxClick(form);
    form.SetText("BackupPasswordEdit1", backup.password);
    form.SetText("BackupPasswordEdit2", backup.password);
    const auto source =
        backup.withoutDatabase ? decltype(Read(Places(), kKept)){} : Read(Places(), kKept);
    fs::remove(Places().string() + "-shm"); // made by that read
    const kit::FileTree profilesBefore = kit::Snapshot(sandbox.profiles);

    flows::BackupButtonClick(form, form, sandbox.AppPath(), sandbox.ProfilesText());

    ASSERT_EQ(form.BoxTexts(), std::vector<std::u16string>{texts::kBackupDone});
    EXPECT_EQ(kit::Difference(profilesBefore, kit::Snapshot(sandbox.profiles)), "");
    EXPECT_EQ(std::distance(fs::directory_iterator(sandbox.root.path()), fs::directory_iterator()),
              3); // the program folder, the home and the backup: nothing left beside it
    const std::set<fs::path> entries =
        kit::ArchiveEntries(sandbox.Archiver(), file, backup.password);
    std::set<fs::path> databases;
    for (const fs::path& entry : entries)
        if (entry.parent_path() == kProfile && (entry.filename().string().starts_with("places") ||
                                                entry.filename().string().starts_with("favicons")))
            databases.insert(entry.filename());
    EXPECT_EQ(kit::Describe(databases), kit::Describe(backup.databases));
    EXPECT_TRUE(entries.contains(kProfile / "prefs.js"));
    if (!backup.password.empty()) { // the copies' names are encrypted too
        EXPECT_TRUE(kit::ArchiveEntries(sandbox.Archiver(), file).empty());
    }
    if (!backup.databases.contains("places.sqlite"))
        return;

    kit::TempFolder out("corvane-extract");
    const kit::ProgramRun extracted =
        kit::RunProgram(sandbox.Archiver(), {u"x", u"-y", u"-o" + out.path().u16string(),
                                             u"-p" + backup.password, u"--", file.u16string()});
    ASSERT_EQ(extracted.exitCode, 0) << extracted.output;
    const fs::path restored = out / kProfile / "places.sqlite";
    switch (backup.copy) {
    case PlacesCopy::WithoutHistory:
        EXPECT_EQ(Read(restored, kKept), source);
        ExpectNoHistory(restored);
        break;
    case PlacesCopy::DownloadsOnly: // the fixture has none
        EXPECT_EQ(kit::PlacesRows(restored, "SELECT count(*) FROM moz_places"),
                  std::vector<std::string>{"0"});
        break;
    case PlacesCopy::Original:
        EXPECT_EQ(kit::Contents(restored), kit::Contents(Places()));
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Items, BackupWithoutHistory,
                         testing::Values(BackupCase{"HistoryUnticked",
                                                    true,
                                                    false,
                                                    true,
                                                    u"",
                                                    {"places.sqlite", "favicons.sqlite"},
                                                    PlacesCopy::WithoutHistory},
                                         BackupCase{"HistoryUntickedWithPassword",
                                                    true,
                                                    false,
                                                    true,
                                                    u"s3cret",
                                                    {"places.sqlite", "favicons.sqlite"},
                                                    PlacesCopy::WithoutHistory},
                                         BackupCase{"AllTicked",
                                                    true,
                                                    true,
                                                    true,
                                                    u"",
                                                    {"places.sqlite", "places.sqlite-wal",
                                                     "favicons.sqlite", "favicons.sqlite-wal"}},
                                         BackupCase{"OnlyDownloadsTicked",
                                                    false,
                                                    false,
                                                    true,
                                                    u"",
                                                    {"places.sqlite", "favicons.sqlite"},
                                                    PlacesCopy::DownloadsOnly},
                                         BackupCase{"AllUnticked", false, false, false, u"", {}},
                                         BackupCase{"HistoryUntickedNoDatabase",
                                                    true,
                                                    false,
                                                    true,
                                                    u"s3cret",
                                                    {},
                                                    PlacesCopy::Original,
                                                    true}),
                         [](const testing::TestParamInfo<BackupCase>& info) {
                             return std::string(info.param.name);
                         });

// A database that cannot be read stops the backup before the archiver runs:
// the user is told why, and the old backup and the profile stay.
TEST_F(HistoryFreePlaces, ADamagedDatabaseStopsTheBackupAndChangesNothing) {
    kit::WriteFile(Places(), std::string(8192, 'x'));
    fs::remove(sandbox.profiles / kProfile / "places.sqlite-wal");
    const fs::path file = sandbox.File("backup.cvn");
    kit::WriteFile(file, "the old backup");
    const kit::FileTree before = kit::Snapshot(sandbox.root.path());

    kit::FakeForm form;
    form.yesNoAnswer = flows::BoxButton::Yes; // overwrite
    form.SetText("BackupFileEdit", file.u16string());
    form.SetChecked("BrowsingHistoryCheckBox", false);
    flows::BackupButtonClick(form, form, sandbox.AppPath(), sandbox.ProfilesText());

    ASSERT_EQ(form.boxes.size(), 2u);
    EXPECT_EQ(form.boxes[1].kind, flows::BoxKind::Error);
    EXPECT_TRUE(form.boxes[1].text.starts_with(
        u"Can not create backup file.\nThe bookmarks cannot be copied without the history: "));
    EXPECT_TRUE(form.children.empty());
    EXPECT_EQ(form.Text("BackupLabel"), texts::kError);
    EXPECT_EQ(kit::Difference(before, kit::Snapshot(sandbox.root.path())), "");
    EXPECT_TRUE(form.OwnEnabled("BackupButton") && form.OwnEnabled("PageControl"));
}

} // namespace
