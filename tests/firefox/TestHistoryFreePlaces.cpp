// A backup without the browsing history keeps the bookmarks: each profile's
// places.sqlite goes in with the history taken out, read with its log from
// a profile that is left as it was. With the real SQLite and the real 7-Zip,
// on the Firefox 153 fixture.
#include "ChildRun.h"
#include "FakeForm.h"
#include "FileTree.h"
#include "PlacesQuery.h"
#include "Sandbox.h"
#include "operations/BackupOperation.h"
#include "operations/HistoryFreePlaces.h"
#include "operations/PasswordBoxes.h"

#include <gtest/gtest.h>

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
  (100, 'https://kept.example/page', 'Kept page', 'elpmaxe.tpek.', 3, 1, 500, 1797469538190812,
   'keptplace001', 1, 100),
  (101, 'https://gone.example/page', 'Gone page', 'elpmaxe.enog.', 2, 0, 300, 1797469538190812,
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
)";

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

    kit::Sandbox sandbox;
};

// The user's latest changes are still in the log beside the database, as a
// killed or running Firefox leaves them: the copy has them, and the profile
// is only read.
TEST_F(HistoryFreePlaces, CopyKeepsTheBookmarksFromTheLogAndDropsTheHistory) {
    kit::PlacesConnection firefox(Places(), false);
    firefox.Execute("PRAGMA wal_autocheckpoint = 0");
    firefox.Execute(std::string("BEGIN;") + kUsersPlaces + "COMMIT;");
    const auto source = Read(Places(), kKept);
    const kit::FileTree profileBefore = kit::Snapshot(sandbox.profiles);

    kit::TempFolder work("corvane-places");
    const fs::path copy = work / "places.sqlite";
    operations::WriteHistoryFreePlaces(Places().u16string(), copy.u16string(),
                                       work.path().u16string());

    EXPECT_EQ(kit::Difference(profileBefore, kit::Snapshot(sandbox.profiles)), "");
    EXPECT_EQ(Read(copy, kKept), source);
    ExpectNoHistory(copy);
    EXPECT_EQ(kit::PlacesRows(copy, "SELECT id FROM moz_places ORDER BY id"),
              (std::vector<std::string>{"1", "2", "3", "4", "100"}));
    EXPECT_EQ(kit::PlacesRows(copy, "SELECT id FROM moz_annos"), std::vector<std::string>{"1"});
    // Nothing of the history is left in the file's free pages either.
    for (const char* gone : {"gone.example", "fffacts", "zqx"})
        EXPECT_EQ(kit::Contents(copy).find(gone), std::string::npos) << gone;
    // Only the copy: the work folder is left empty.
    EXPECT_EQ(std::distance(fs::directory_iterator(work.path()), fs::directory_iterator()), 1);
}

struct BackupCase {
    const char* name;
    bool bookmarks;
    bool history;
    std::u16string password;
    // the profile's entries named places*, and whether places.sqlite is the history-free copy
    std::set<fs::path> places;
    bool historyFree;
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
    form.SetChecked("BackupPasswordCheckBox", !backup.password.empty());
    operations::BackupPasswordCheckBoxClick(form);
    form.SetText("BackupPasswordEdit1", backup.password);
    form.SetText("BackupPasswordEdit2", backup.password);
    const auto source =
        backup.withoutDatabase ? decltype(Read(Places(), kKept)){} : Read(Places(), kKept);
    fs::remove(Places().string() + "-shm"); // made by that read
    const kit::FileTree profilesBefore = kit::Snapshot(sandbox.profiles);

    operations::BackupButtonClick(form, sandbox.AppPath(), sandbox.ProfilesText());

    ASSERT_EQ(form.BoxTexts(),
              std::vector<std::u16string>{u"Create a Firefox backup completed successfully."});
    EXPECT_EQ(kit::Difference(profilesBefore, kit::Snapshot(sandbox.profiles)), "");
    EXPECT_EQ(std::distance(fs::directory_iterator(sandbox.root.path()), fs::directory_iterator()),
              3); // the program folder, the home and the backup: nothing left beside it
    const std::set<fs::path> entries =
        kit::ArchiveEntries(sandbox.Archiver(), file, backup.password);
    std::set<fs::path> places;
    for (const fs::path& entry : entries)
        if (entry.parent_path() == kProfile && entry.filename().string().starts_with("places"))
            places.insert(entry.filename());
    EXPECT_EQ(kit::Describe(places), kit::Describe(backup.places));
    EXPECT_TRUE(entries.contains(kProfile / "prefs.js"));
    if (!backup.password.empty()) { // the copies' names are encrypted too
        EXPECT_TRUE(kit::ArchiveEntries(sandbox.Archiver(), file).empty());
    }
    if (!backup.places.contains("places.sqlite"))
        return;

    kit::TempFolder out("corvane-extract");
    const kit::ProgramRun extracted =
        kit::RunProgram(sandbox.Archiver(), {u"x", u"-y", u"-o" + out.path().u16string(),
                                             u"-p" + backup.password, u"--", file.u16string()});
    ASSERT_EQ(extracted.exitCode, 0) << extracted.output;
    const fs::path restored = out / kProfile / "places.sqlite";
    if (backup.historyFree) {
        EXPECT_EQ(Read(restored, kKept), source);
        ExpectNoHistory(restored);
    } else {
        EXPECT_EQ(kit::Contents(restored), kit::Contents(Places()));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Items, BackupWithoutHistory,
    testing::Values(
        BackupCase{"HistoryUnticked", true, false, u"", {"places.sqlite"}, true},
        BackupCase{"HistoryUntickedWithPassword", true, false, u"s3cret", {"places.sqlite"}, true},
        BackupCase{"BothTicked", true, true, u"", {"places.sqlite", "places.sqlite-wal"}, false},
        BackupCase{"BothUnticked", false, false, u"", {}, false},
        BackupCase{"HistoryUntickedNoDatabase", true, false, u"s3cret", {}, false, true}),
    [](const testing::TestParamInfo<BackupCase>& info) { return std::string(info.param.name); });

// A database that cannot be read stops the backup before the archiver runs:
// the user is told why, and the old backup and the profile stay.
TEST_F(HistoryFreePlaces, ADamagedDatabaseStopsTheBackupAndChangesNothing) {
    kit::WriteFile(Places(), std::string(8192, 'x'));
    fs::remove(sandbox.profiles / kProfile / "places.sqlite-wal");
    const fs::path file = sandbox.File("backup.cvn");
    kit::WriteFile(file, "the old backup");
    const kit::FileTree before = kit::Snapshot(sandbox.root.path());

    kit::FakeForm form;
    form.yesNoAnswer = ui::BoxButton::Yes; // overwrite
    form.SetText("BackupFileEdit", file.u16string());
    form.SetChecked("BrowsingHistoryCheckBox", false);
    operations::BackupButtonClick(form, sandbox.AppPath(), sandbox.ProfilesText());

    ASSERT_EQ(form.boxes.size(), 2u);
    EXPECT_EQ(form.boxes[1].kind, ui::BoxKind::Error);
    EXPECT_TRUE(form.boxes[1].text.starts_with(
        u"Can not create backup file.\nThe bookmarks cannot be copied without the history: "));
    EXPECT_TRUE(form.children.empty());
    EXPECT_EQ(form.Text("BackupLabel"), u"Error.");
    EXPECT_EQ(kit::Difference(before, kit::Snapshot(sandbox.root.path())), "");
    EXPECT_TRUE(form.OwnEnabled("BackupButton") && form.OwnEnabled("PageControl"));
}

} // namespace
