// A failed backup says why, on the line under "Can not create backup file.":
// a name too long, a full disk, a folder the user may not write. Each is made
// for real (a long name, a small tmpfs, a folder of root's seen by another
// user), and so is a failure at each step of the backup's file work (through
// the failure point), and each leaves the old backup and the folder as they
// were.
#include "HeldLock.h"
#include "SafetyKit.h"
#include "Unprivileged.h"
#include "platform/FailurePoint.h"

#include <optional>
#include <sys/mount.h>
#include <utility>

using namespace safety;

namespace {

class BackupFailure : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(sandbox.UnpackFixture()); }

    kit::Sandbox sandbox;
    kit::FakeForm form;
};

std::u16string CannotCreate(const std::u16string& reason) {
    return texts::WithReason(texts::kCannotCreate, reason);
}

TEST_F(BackupFailure, NameTooLongForItsFileSystem) {
    const fs::path name = sandbox.File(std::string(300, 'n') + ".cvn");
    const kit::FileTree before = kit::Snapshot(sandbox.root.path());
    PressBackup(form, sandbox, name);
    EXPECT_EQ(form.BoxTexts(), std::vector{CannotCreate(texts::kNameTooLong)});
    EXPECT_TRUE(form.children.empty()); // found out before 7-Zip ran
    EXPECT_EQ(kit::Difference(before, kit::Snapshot(sandbox.root.path())), "");
}

TEST_F(BackupFailure, FullDisk) {
    const fs::path disk = sandbox.File("small-disk");
    fs::create_directories(disk);
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here";
    struct Unmount {
        fs::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{disk};
    kit::WriteFile(disk / "old.cvn", "the earlier backup");

    PressBackup(form, sandbox, disk / "old.cvn");
    ASSERT_EQ(form.boxes.size(), 2u); // the overwrite question, then the failure
    EXPECT_EQ(form.boxes.back().text, CannotCreate(texts::kNoSpace));
    EXPECT_EQ(kit::Contents(disk / "old.cvn"), "the earlier backup");
    EXPECT_EQ(std::distance(fs::directory_iterator(disk), fs::directory_iterator()), 1);
}

TEST_F(BackupFailure, FolderTheUserMayNotWrite) {
    // Root's folder, which another user may read but not write.
    const fs::path locked = sandbox.File("roots");
    fs::create_directories(locked);
    kit::OpenToEveryone(sandbox.root.path());
    const fs::path name = locked / "backup.cvn";

    const std::optional<std::string> said = kit::RunUnprivileged([&](const auto& say) {
        kit::FakeForm asUser;
        PressBackup(asUser, sandbox, name);
        for (const std::u16string& text : asUser.BoxTexts())
            say(fs::path(text).string() + "\n");
    });
    ASSERT_TRUE(said);
    const std::u16string expected = CannotCreate(texts::NoPermissionToWrite(locked.u16string()));
    EXPECT_EQ(*said, fs::path(expected).string() + "\n");
    EXPECT_TRUE(fs::is_empty(locked));
}

// The names in a folder.
std::set<std::string> NamesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Presses Backup, or, while Firefox runs, backs up as a scheduled run does:
// from a copy of the profiles. Overwriting is answered Yes.
void BackUp(kit::FakeForm& form, const kit::Sandbox& sandbox, const fs::path& name,
            bool firefoxRuns) {
    if (!firefoxRuns)
        return PressBackup(form, sandbox, name);
    form.SetActivePage(0);
    form.yesNoAnswer = flows::BoxButton::Yes;
    form.SetText("BackupFileEdit", name.u16string());
    flows::RunBackup(form, form, sandbox.AppPath(), sandbox.ProfilesText(),
                     flows::WhileFirefoxRuns::BackUpSnapshot);
}

// The fixture cut down to a few entries of each kind, so that failing at
// each one in turn stays quick: a profile with a database and its log, a
// database alone, plain files, its lock files, and an empty profile.
void KeepAFewEntries(const fs::path& profiles) {
    const std::set<std::string> top{"profiles.ini", "installs.ini", "p7tcuzx9.default",
                                    "ylojbzti.default-esr"};
    const std::set<std::string> inProfile{".parentlock",       "lock",       "prefs.js",
                                          "cookies.sqlite",    "times.json", "cookies.sqlite-wal",
                                          "formhistory.sqlite"};
    const fs::path profile = profiles / "ylojbzti.default-esr";
    for (const auto& [folder, kept] : {std::pair{profiles, top}, std::pair{profile, inProfile}})
        for (const fs::directory_entry& entry : fs::directory_iterator(folder))
            if (!kept.contains(entry.path().filename().string()))
                fs::remove_all(entry.path());
}

// A backup that fails at each step of its file work in turn (the SQLite way):
// each entry of the copy taken while Firefox runs, and the last rename that
// puts the new file in place. Every failure says so, leaves the old backup
// whole, nothing of the run beside it and the live profiles as they were;
// then the backup goes through.
TEST_F(BackupFailure, AFailureAtAnyStepKeepsTheOldBackupAndLeavesNothing) {
    KeepAFewEntries(sandbox.profiles);
    for (const bool firefoxRuns : {false, true}) {
        SCOPED_TRACE(firefoxRuns ? "while Firefox runs" : "Firefox closed");
        const fs::path folder = sandbox.File(firefoxRuns ? "running" : "closed");
        fs::create_directories(folder);
        const fs::path backup = folder / "old.cvn";
        kit::WriteFile(backup, "the earlier backup");
        std::optional<kit::HeldLock> firefox;
        if (firefoxRuns)
            firefox.emplace(kit::ProfileLockFile(sandbox.profiles / "ylojbzti.default-esr"));
        const kit::FileTree profiles = kit::Snapshot(sandbox.profiles);

        std::uint64_t step = 1;
        for (;; ++step) {
            kit::FakeForm attempt;
            platform::FailurePoint::FailAt(step, std::make_error_code(std::errc::io_error));
            BackUp(attempt, sandbox, backup, firefoxRuns);
            const bool failed = platform::FailurePoint::Failed();
            platform::FailurePoint::Clear();
            ASSERT_FALSE(attempt.boxes.empty()) << "step " << step;
            if (!failed) {
                EXPECT_EQ(attempt.boxes.back().text, kBackupDone);
                break;
            }
            EXPECT_TRUE(attempt.boxes.back().text.starts_with(texts::kCannotCreate))
                << "step " << step;
            EXPECT_EQ(kit::Contents(backup), "the earlier backup") << "step " << step;
            EXPECT_EQ(NamesIn(folder), std::set<std::string>{"old.cvn"}) << "step " << step;
            EXPECT_EQ(kit::Difference(profiles, kit::Snapshot(sandbox.profiles)), "")
                << "step " << step;
        }
        EXPECT_TRUE(Is7zArchive(backup));
        EXPECT_EQ(NamesIn(folder), std::set<std::string>{"old.cvn"});
        // The rename alone; with Firefox running, every entry of the copy too.
        EXPECT_GT(step, firefoxRuns ? 5u : 1u);
    }
}

} // namespace
