// A restore changes the profiles folder completely or not at all, and says
// why it refused: with the real 7-Zip and real files.
#include "HeldLock.h"
#include "SafetyKit.h"
#include "restore/RestoreTransaction.h"
#include "flows/Texts.h"
#include "platform/OperationLock.h"

#include <optional>
#include <sys/mount.h>
#include <sys/stat.h>

using namespace safety;
using kit::Contents;
using kit::WriteFile;

namespace texts = flows::texts;

namespace {

// Held as a std::u16string so that ExpectRefused can join the second line to it with +.
const std::u16string kCannotRestore = texts::kCannotRestore;

// Each test gets a sandbox and a form of its own. The form gathers boxes over several presses, so
// a test clears form.boxes before the press it judges; otherwise the box of an earlier backup
// would be counted too.
class RestoreSafety : public testing::Test {
protected:
    // A fatal failure here keeps the test's body from running, so no test works on a half unpacked
    // fixture.
    void SetUp() override { ASSERT_TRUE(sandbox.UnpackFixture()); }

    fs::path Profile() const { return sandbox.profiles / "ylojbzti.default-esr"; }

    // The one box of a refused restore, and the folder as it was.
    void ExpectRefused(const kit::FileTree& before, const std::u16string& secondLine) {
        // Fatal, because boxes[0] is read next. It leaves only this helper, though, and the
        // calling test goes on.
        ASSERT_EQ(form.boxes.size(), 1u);
        EXPECT_EQ(form.boxes[0].kind, flows::BoxKind::Error);
        EXPECT_EQ(form.boxes[0].text, kCannotRestore + u"\n" + secondLine);
        EXPECT_EQ(form.Text("RestoreLabel"), texts::kError);
        // An empty difference means an equal tree. `before` must therefore be taken after the
        // test's own last change to the profiles.
        EXPECT_EQ(kit::Difference(before, kit::Snapshot(sandbox.profiles)), "");
        // Nothing of the work is left beside the profiles folder.
        for (const auto& entry : fs::directory_iterator(sandbox.profiles.parent_path()))
            EXPECT_EQ(entry.path().filename().string().find("corvane"), std::string::npos);
    }

    kit::Sandbox sandbox;
    kit::FakeForm form;
};

// Runs one statement with the sqlite3 program and returns what it printed, newline included: a
// count of 1 comes back as "1\n". The statement is widened byte by byte, which holds for ASCII
// only.
std::string Sql(const fs::path& database, const std::string& statement) {
    return kit::RunProgram("sqlite3", {database.u16string(),
                                       std::u16string(statement.begin(), statement.end())})
        .output;
}

// After a crash Firefox leaves places.sqlite-wal and -shm; restored beside
// them, the backup's database would be read through the stale log.
TEST_F(RestoreSafety, AStaleLogBesideARestoredDatabaseIsSetAside) {
    const fs::path database = Profile() / "history.sqlite";
    // WAL mode is stored in the database file, so the later writer uses a log as well. This run
    // ends normally: sqlite3 moves its rows into the database as it closes, and the backup holds
    // the row 'backup'.
    Sql(database, "PRAGMA journal_mode=WAL; CREATE TABLE t(v); INSERT INTO t VALUES('backup');");
    const fs::path backup = sandbox.File("crash.cvn");
    PressBackup(form, sandbox, backup);
    ASSERT_EQ(form.BoxTexts(), std::vector<std::u16string>{kBackupDone});

    // A later row, left in the log by a killed writer.
    kit::RunProgram("sh", {u"-c", u"printf 'PRAGMA wal_autocheckpoint=0;\\nINSERT INTO t "
                                  u"VALUES(1);\\n.system kill -9 $PPID\\n' | sqlite3 '" +
                                      database.u16string() + u"'"});
    // Without this the test would prove nothing. A normal close would have emptied and deleted the
    // log; the kill, sent by a shell whose parent is sqlite3, leaves it with the row 1 inside.
    ASSERT_TRUE(fs::exists(database.string() + "-wal"));

    form.boxes.clear();
    PressRestore(form, sandbox, backup);
    ASSERT_EQ(form.BoxTexts(), std::vector<std::u16string>{kRestoreDone});
    // Looked at before the queries below, since opening a database in WAL mode can create a log
    // anew.
    EXPECT_FALSE(fs::exists(database.string() + "-wal"));
    // Were the stale log still read, the row 1 would come out after "backup".
    EXPECT_EQ(Sql(database, "SELECT v FROM t;"), "backup\n");
    EXPECT_EQ(Sql(database, "PRAGMA integrity_check;"), "ok\n");
}

// Another copy of the program making a backup or a restore: neither button
// starts here. A restore left unfinished in the profiles folder: no backup.
TEST_F(RestoreSafety, OneOperationAtATimeAcrossCopies) {
    // A good backup made first, so that the lock alone can be the reason for refusing the restore
    // further down.
    const fs::path backup = sandbox.File("earlier.cvn");
    PressBackup(form, sandbox, backup);
    ASSERT_EQ(form.BoxTexts(), std::vector<std::u16string>{kBackupDone});
    // Makes the profile differ from the backup. A restore that ran in spite of the lock would then
    // show in the comparison.
    WriteFile(Profile() / "prefs.js", "changed since");
    const kit::FileTree before = kit::Snapshot(sandbox.profiles);
    {
        // Taken by the test itself and held to the end of this block, so the unfinished restore
        // below is met without it.
        const std::optional<platform::OperationLock> otherCopy = platform::OperationLock::TryTake();
        ASSERT_TRUE(otherCopy);
        form.boxes.clear();
        PressBackup(form, sandbox, sandbox.File("second.cvn"));
        EXPECT_EQ(form.BoxTexts(), std::vector<std::u16string>{texts::WithReason(
                                       texts::kCannotCreate, texts::kAnotherCopyBusy)});
        EXPECT_FALSE(fs::exists(sandbox.File("second.cvn")));
        form.boxes.clear();
        PressRestore(form, sandbox, backup);
        EXPECT_EQ(form.BoxTexts(), std::vector<std::u16string>{texts::WithReason(
                                       texts::kCannotRestore, texts::kAnotherCopyBusy)});
        EXPECT_EQ(kit::Difference(before, kit::Snapshot(sandbox.profiles)), "");
    }

    // A work folder with an empty "undo" in it is enough to count as an unfinished restore. The
    // backup's refusal names the folder, so that the user can find it.
    const fs::path work = restore::WorkFolderOf(sandbox.profiles.u16string());
    fs::create_directories(work / "undo");
    form.boxes.clear();
    PressBackup(form, sandbox, sandbox.File("second.cvn"));
    EXPECT_EQ(form.BoxTexts(),
              std::vector<std::u16string>{texts::WithReason(
                  texts::kCannotCreate, texts::RestoreUnfinished(work.u16string()))});
    EXPECT_FALSE(fs::exists(sandbox.File("second.cvn")));
    fs::remove_all(work);
}

// A backup made without the browsing history holds a places.sqlite without
// any; put over a profile with history, it would delete that history. A
// download's visit, which such a backup keeps, is no browsing history.
TEST_F(RestoreSafety, HistoryIsNotLostWithoutAsking) {
    const fs::path places = Profile() / "places.sqlite";
    // Both counts query the file anew at each call, so after a restore they read the database that
    // was put in place.
    const auto visits = [&] {
        return Sql(places, "SELECT count(*) FROM moz_historyvisits WHERE visit_type <> 7;");
    };
    const auto downloads = [&] {
        return Sql(places, "SELECT count(*) FROM moz_historyvisits WHERE visit_type = 7;");
    };
    // Adds a single download's visit, on any page the fixture has. The count of exactly 1 below
    // also shows that the fixture had none before.
    Sql(places, "INSERT INTO moz_historyvisits (place_id, visit_date, visit_type) "
                "SELECT id, 1, 7 FROM moz_places LIMIT 1;");
    ASSERT_EQ(downloads(), "1\n");
    ASSERT_NE(visits(), "0\n");
    const fs::path backup = sandbox.File("no-history.cvn");
    form.SetChecked("BrowsingHistoryCheckBox", false);
    PressBackup(form, sandbox, backup);
    // Ticked again before the restore, so the question has to come from what the backup holds and
    // not from the state of the box.
    form.SetChecked("BrowsingHistoryCheckBox", true);
    ASSERT_EQ(form.BoxTexts(), std::vector<std::u16string>{kBackupDone});
    const kit::FileTree before = kit::Snapshot(sandbox.profiles);

    const std::u16string question = texts::HistoryLossQuestion(Profile().filename().u16string());
    form.boxes.clear();
    // After No the question must stay the only box: neither a success nor an error follows, and
    // the folder is as it was.
    form.yesNoAnswer = flows::BoxButton::No;
    PressRestore(form, sandbox, backup);
    ASSERT_EQ(form.BoxTexts(), std::vector<std::u16string>{question});
    EXPECT_EQ(form.boxes[0].kind, flows::BoxKind::Confirmation);
    // No is the default button, so a hasty Enter keeps the history.
    EXPECT_EQ(form.boxes[0].buttons, flows::BoxButton::Yes | flows::BoxButton::No |
                                         flows::BoxButton::DefaultNo);
    EXPECT_EQ(kit::Difference(before, kit::Snapshot(sandbox.profiles)), "");

    form.boxes.clear();
    // One fixed answer would not do here, as this press shows two boxes: Yes goes to the one that
    // offers it, OK to the closing message.
    form.answerer = [](const kit::ShownBox& box) {
        return box.buttons.Has(flows::BoxButton::Yes) ? flows::BoxButton::Yes
                                                           : flows::BoxButton::OK;
    };
    PressRestore(form, sandbox, backup);
    EXPECT_EQ(form.BoxTexts(), (std::vector<std::u16string>{question, kRestoreDone}));
    // Yes does what the question warned of: the profile's browsing visits are gone, while the
    // download's visit comes back from the backup.
    EXPECT_EQ(visits(), "0\n");
    EXPECT_EQ(downloads(), "1\n");
}

// All three files bear the backup's extension and two are sound archives with a profile's file in
// them, so only their content can give them away.
TEST_F(RestoreSafety, WhatIsNoBackupChangesNothingAndSaysWhy) {
    const fs::path zip = sandbox.File("a-zip.cvn");
    // The exit code is checked so that a file that was never made cannot pass for a refused one.
    // "--" ends 7-Zip's switches, and what follows is taken as names.
    ASSERT_EQ(kit::RunProgram(sandbox.Archiver(), {u"a", u"-tzip", u"--", zip.u16string(),
                                                   (Profile() / "prefs.js").u16string()})
                  .exitCode,
              0);
    const fs::path tar = sandbox.File("a-tar.cvn");
    ASSERT_EQ(kit::RunProgram(sandbox.Archiver(), {u"a", u"-ttar", u"--", tar.u16string(),
                                                   (Profile() / "prefs.js").u16string()})
                  .exitCode,
              0);
    const fs::path program = sandbox.File("a-program.cvn");
    fs::copy_file(sandbox.Archiver(), program);

    const kit::FileTree before = kit::Snapshot(sandbox.profiles);
    for (const fs::path& file : {zip, tar, program}) {
        SCOPED_TRACE(file.filename().string());
        form.boxes.clear();
        PressRestore(form, sandbox, file);
        ExpectRefused(before, texts::kNotABackup);
    }
}

TEST_F(RestoreSafety, ThePasswordCauseIsNamed) {
    const fs::path backup = sandbox.File("locked.cvn");
    PressBackup(form, sandbox, backup, u"right one");
    ASSERT_EQ(form.BoxTexts(), std::vector<std::u16string>{kBackupDone});
    // Changed after the backup, so that a restore that went through with either password case
    // would be noticed.
    WriteFile(Profile() / "prefs.js", "changed since");
    const kit::FileTree before = kit::Snapshot(sandbox.profiles);

    form.boxes.clear();
    PressRestore(form, sandbox, backup, u"wrong one");
    ExpectRefused(before, texts::kWrongPassword);

    form.boxes.clear();
    PressRestore(form, sandbox, backup);
    ExpectRefused(before, u"The backup is protected by a password: tick \"Password for your "
                          u"backup\" and enter it.");
}

// Three contents of prefs.js tell the outcomes apart: the fixture's own in "wild*.cvn", "evil
// prefs" in "wildEVIL.cvn", which the name would match as a pattern, and "changed" on the disk.
TEST_F(RestoreSafety, AWildcardInTheNameIsJustACharacter) {
    const fs::path wild = sandbox.File("wild*.cvn");
    PressBackup(form, sandbox, wild);
    WriteFile(Profile() / "prefs.js", "evil prefs");
    PressBackup(form, sandbox, sandbox.File("wildEVIL.cvn"));
    WriteFile(Profile() / "prefs.js", "changed");

    form.boxes.clear();
    PressRestore(form, sandbox, wild);
    ASSERT_EQ(form.BoxTexts(), std::vector<std::u16string>{kRestoreDone});
    // "evil prefs" here would mean that the name was expanded to the other archive, "changed" that
    // prefs.js was not restored at all.
    EXPECT_NE(Contents(Profile() / "prefs.js"), "evil prefs");
    EXPECT_NE(Contents(Profile() / "prefs.js"), "changed");
}

// Opening a FIFO for reading waits until somebody writes to it, so a 7-Zip started on one could
// hang. No child may have been started, and the pages must be enabled again after the refusal.
TEST_F(RestoreSafety, AFifoIsRefusedUpFront) {
    const fs::path fifo = sandbox.File("fifo.cvn");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    PressRestore(form, sandbox, fifo);
    ASSERT_EQ(form.boxes.size(), 1u);
    EXPECT_EQ(form.boxes[0].kind, flows::BoxKind::Error);
    EXPECT_TRUE(form.children.empty());
    EXPECT_EQ(form.OwnEnabled("PageControl"), true);
}

TEST_F(RestoreSafety, AMissingProfilesFolderIsCreatedOnYesOnly) {
    const fs::path backup = sandbox.File("move.cvn");
    PressBackup(form, sandbox, backup);
    // Taken before the folder is removed, as the state that the restore has to bring back in full.
    const kit::FileTree original = kit::Snapshot(sandbox.profiles);
    fs::remove_all(sandbox.profiles);

    form.boxes.clear();
    form.yesNoAnswer = flows::BoxButton::No;
    // The page and the file name set here stay in the form, so the second click below repeats the
    // same restore and only the answer differs.
    form.SetActivePage(1);
    form.SetText("RestoreFileEdit", backup.u16string());
    flows::RestoreButtonClick(form, form, sandbox.AppPath(), sandbox.ProfilesText());
    ASSERT_EQ(form.boxes.size(), 1u);
    EXPECT_EQ(form.boxes[0].kind, flows::BoxKind::Confirmation);
    // The question has to name the folder it would create.
    EXPECT_NE(form.boxes[0].text.find(sandbox.ProfilesText()), std::u16string::npos);
    EXPECT_FALSE(fs::exists(sandbox.profiles));

    form.boxes.clear();
    form.yesNoAnswer = flows::BoxButton::Yes;
    flows::RestoreButtonClick(form, form, sandbox.AppPath(), sandbox.ProfilesText());
    // The last box is read, because the question comes first again on this click.
    EXPECT_EQ(form.boxes.back().text, kRestoreDone);
    EXPECT_EQ(kit::Difference(original, kit::Snapshot(sandbox.profiles)), "");
}

// Firefox started while the backup was being staged: the swap does not run.
TEST_F(RestoreSafety, ALockTakenDuringStagingStopsTheSwap) {
    const fs::path backup = sandbox.File("late.cvn");
    PressBackup(form, sandbox, backup);
    WriteFile(Profile() / "prefs.js", "changed");
    const kit::FileTree before = kit::Snapshot(sandbox.profiles);

    // Declared outside the callback, so the lock outlives the 7-Zip run in which it is taken and
    // is still held when the swap would begin.
    std::optional<kit::HeldLock> firefox;
    form.whileChildRuns = [&](long) {
        // The count includes the run in progress. At 1, the listing, the lock would come before
        // staging has begun; at 2 the files are being unpacked beside the untouched profiles.
        if (form.children.size() == 2) // the extract run, after the listing
            firefox.emplace(kit::ProfileLockFile(Profile()));
    };
    form.boxes.clear();
    PressRestore(form, sandbox, backup);
    // Shows that the second run took place and the lock was really taken; otherwise the refusal
    // would have another cause.
    ASSERT_TRUE(firefox.has_value());
    EXPECT_EQ(form.BoxTexts(), std::vector<std::u16string>{texts::kCloseFirefox});
    firefox.reset();
    EXPECT_EQ(kit::Difference(before, kit::Snapshot(sandbox.profiles)), "");
}

// A disk too small for the restore: refused before anything is written.
TEST_F(RestoreSafety, ADiskTooSmallChangesNothing) {
    const fs::path disk = sandbox.File("small-disk");
    fs::create_directories(disk);
    // Mounting needs rights that a plain user lacks, so the test is skipped there and does not
    // fail.
    if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=40m") != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here";
    // Unmounts however the test ends, a failed ASSERT included, and before the fixture's sandbox
    // is destroyed. MNT_DETACH works even while something on the disk is still open.
    struct Unmount {
        fs::path at;
        ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
    } unmount{disk};

    // The backup is made before the move and lies outside the small disk, so it takes none of its
    // space.
    const fs::path backup = sandbox.File("big.cvn");
    PressBackup(form, sandbox, backup);
    ASSERT_EQ(form.BoxTexts(), std::vector<std::u16string>{kBackupDone});
    // The same profiles on the small disk, with most of its space taken.
    const fs::path original = sandbox.profiles;
    // From here on sandbox.profiles names the folder on the small disk, which is why the old path
    // was copied first. ExpectRefused then looks for changes and leftovers there.
    sandbox.UseHome(disk / "home");
    fs::create_directories(sandbox.profiles);
    fs::copy(original, sandbox.profiles,
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    // 8 << 20 is 8388608 bytes, 8 of the disk's 40 MiB. Together with the copied profiles it must
    // leave less than a second, staged copy needs.
    WriteFile(disk / "filler", std::string(8 << 20, 'x'));
    const kit::FileTree before = kit::Snapshot(sandbox.profiles);

    form.boxes.clear();
    PressRestore(form, sandbox, backup);
    ExpectRefused(before, texts::kNoSpace);
}

} // namespace
