// A backup holds the whole profiles folder, is readable by its owner alone,
// and is written whole or not at all: with the real 7-Zip and real files.
#include "SafetyKit.h"
#include "platform/PendingFile.h"

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace safety;
using kit::Contents;
using kit::WriteFile;

namespace {

class BackupSafety : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(sandbox.UnpackFixture()); }

    // What the restore must bring back besides the fixture: names without
    // a dot at every depth, an empty folder, a profile folder without a dot,
    // private modes, and a name that is not UTF-8.
    void AddAwkwardNames() {
        const fs::path& p = sandbox.profiles;
        fs::create_directories(p / "Crash Reports" / "events");
        WriteFile(p / "Crash Reports" / "events" / "0A1B2C", "crash");
        WriteFile(p / "README", "top");
        fs::create_directories(p / "plainprofile" / "cache2" / "entries");
        WriteFile(p / "plainprofile" / "times", "times");
        WriteFile(p / "plainprofile" / "cache2" / "entries" / "ABCDEF", "entry");
        fs::create_directories(p / "plainprofile" / "empty folder");
        WriteFile(p / "plainprofile" / "key4.db", "secret keys");
        fs::permissions(p / "plainprofile" / "key4.db",
                        fs::perms::owner_read | fs::perms::owner_write);
        fs::permissions(p / "plainprofile", fs::perms::owner_all);
        fs::create_directories(p / std::string("caf\xE9-latin1"));
        WriteFile(p / std::string("caf\xE9-latin1") / "x", "not utf-8");
    }

    kit::Sandbox sandbox;
    kit::FakeForm form;
};

TEST_F(BackupSafety, RoundTripBringsBackTheWholeTree) {
    AddAwkwardNames();
    const kit::FileTree before = kit::Snapshot(sandbox.profiles);
    const fs::path backup = sandbox.File("whole.cvn");

    PressBackup(form, sandbox, backup);
    ASSERT_EQ(form.BoxTexts(), std::vector<std::u16string>{kBackupDone});

    // Change the folder: contents, a deleted file, a deleted folder, modes.
    WriteFile(sandbox.profiles / "README", "changed");
    fs::remove(sandbox.profiles / "plainprofile" / "times");
    fs::remove_all(sandbox.profiles / "Crash Reports");
    fs::permissions(sandbox.profiles / "plainprofile", fs::perms::all);

    form.boxes.clear();
    PressRestore(form, sandbox, backup);
    ASSERT_EQ(form.BoxTexts(), std::vector<std::u16string>{kRestoreDone});
    EXPECT_EQ(kit::Difference(before, kit::Snapshot(sandbox.profiles)), "");
}

TEST_F(BackupSafety, TheArchiveIs7zUnderExactlyTheTypedName) {
    struct Case {
        const char* name;
        bool written;
    };
    for (const Case c : {Case{"plain.tar", true}, Case{"plain.zip", true},
                         Case{"noextension", true}, Case{"afolder", false}, Case{"afifo", false}}) {
        SCOPED_TRACE(c.name);
        const fs::path folder = sandbox.File(std::string("names-") + c.name);
        fs::create_directories(folder);
        const fs::path target = folder / c.name;
        if (std::string(c.name) == "afolder")
            fs::create_directories(target);
        if (std::string(c.name) == "afifo") {
            ASSERT_EQ(mkfifo(target.c_str(), 0600), 0);
        }
        const kit::FileTree around = kit::Snapshot(folder);

        form.boxes.clear();
        form.children.clear();
        PressBackup(form, sandbox, target);
        if (c.written) {
            EXPECT_EQ(form.BoxTexts(), std::vector<std::u16string>{kBackupDone});
            EXPECT_TRUE(Is7zArchive(target));
            // Exactly one new entry: nothing with .7z added.
            EXPECT_EQ(kit::Snapshot(folder).size(), around.size() + 1);
        } else {
            ASSERT_EQ(form.boxes.size(), 1u);
            EXPECT_EQ(form.boxes[0].kind, flows::BoxKind::Error);
            EXPECT_TRUE(form.boxes[0].buttons == flows::BoxButton::No);
            EXPECT_TRUE(form.children.empty()); // refused before anything ran
            EXPECT_EQ(kit::Difference(around, kit::Snapshot(folder)), "");
        }
        EXPECT_TRUE(Leftovers(folder).empty());
    }
}

// A backup file that is a link, as one to a file on a mounted share: each
// backup is written through it, whole, beside the link's final target and
// then in its place, and the link stays the link it was. One that points
// nowhere yet is written where it points.
TEST_F(BackupSafety, ALinkIsWrittenThroughAndStaysALink) {
    const fs::path share = sandbox.File("share"); // a mounted share's folder
    fs::create_directories(share);
    struct Case {
        const char* name;
        std::vector<std::pair<fs::path, fs::path>> links; // name, what it holds
        fs::path written;
    } cases[] = {
        {"absolute", {{"nas.cvn", share / "nas.cvn"}}, share / "nas.cvn"},
        {"relative", {{"relative.cvn", "share/relative.cvn"}}, share / "relative.cvn"},
        {"a link to a link",
         {{"first.cvn", "second.cvn"}, {"second.cvn", "share/last.cvn"}},
         share / "last.cvn"},
    };
    const kit::FileTree profiles = kit::Snapshot(sandbox.profiles);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [name, target] : c.links)
            fs::create_symlink(target, sandbox.File(name));
        const fs::path given = sandbox.File(c.links.front().first);
        ino_t replaced = 0;
        for (const bool again : {false, true}) {
            form.boxes.clear();
            PressBackup(form, sandbox, given);

            // The question names the name the user gave.
            std::vector<std::u16string> boxes{kBackupDone};
            if (again)
                boxes.insert(boxes.begin(), texts::OverwriteQuestion(given.u16string()));
            EXPECT_EQ(form.BoxTexts(), boxes);
            for (const auto& [name, target] : c.links) {
                EXPECT_TRUE(fs::is_symlink(sandbox.File(name))) << name;
                EXPECT_EQ(fs::read_symlink(sandbox.File(name)), target);
            }
            ASSERT_TRUE(Is7zArchive(c.written));
            struct stat status {};
            ASSERT_EQ(lstat(c.written.c_str(), &status), 0);
            EXPECT_EQ(status.st_mode & 0777, 0600u);
            EXPECT_NE(status.st_ino, replaced); // a new file took the old one's place
            replaced = status.st_ino;
            EXPECT_TRUE(kit::ArchiveEntries(sandbox.Archiver(), c.written)
                            .contains("ylojbzti.default-esr/prefs.js"));
            EXPECT_TRUE(Leftovers(share).empty());
            EXPECT_TRUE(Leftovers(sandbox.root.path()).empty());
        }
    }
    EXPECT_EQ(kit::Difference(profiles, kit::Snapshot(sandbox.profiles)), "");
}

TEST_F(BackupSafety, APasswordHidesTheNamesAndTheFileIsPrivate) {
    const fs::path backup = sandbox.File("private.cvn");
    PressBackup(form, sandbox, backup, u"pass word");
    ASSERT_EQ(form.BoxTexts(), std::vector<std::u16string>{kBackupDone});

    struct stat status {};
    ASSERT_EQ(stat(backup.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    // Listed without the password, the archive shows no name at all.
    const kit::ProgramRun listing =
        kit::RunProgram(sandbox.Archiver(), {u"l", u"--", backup.u16string()});
    EXPECT_NE(listing.exitCode, 0);
    EXPECT_EQ(listing.output.find("prefs.js"), std::string::npos);
    EXPECT_EQ(listing.output.find("default"), std::string::npos);
    EXPECT_FALSE(kit::ArchiveEntries(sandbox.Archiver(), backup, u"pass word").empty());
}

// Kills the program while 7-Zip writes over an old backup: the old one
// stays byte for byte under its name. SIGTERM also leaves no temporary file;
// a SIGKILL, which ends the archiver with the program here as a power cut
// would, leaves what the next start clears.
TEST_F(BackupSafety, KilledMidRunLeavesTheOldBackup) {
    const fs::path folder = sandbox.File("kill");
    fs::create_directories(folder);
    const fs::path backup = folder / "old.cvn";
    WriteFile(backup, "the earlier backup");

    for (int signal : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGKILL");
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            kit::FakeForm inChild;
            inChild.whileChildRuns = [signal](long id) {
                // As the window does: a terminating signal ends the archiver too.
                platform::SetChildToEndOnTermination(id);
                if (signal == SIGKILL)
                    kill(static_cast<pid_t>(id), SIGKILL);
                raise(signal);
            };
            PressBackup(inChild, sandbox, backup);
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)); // it was still running
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_EQ(Contents(backup), "the earlier backup");
        if (signal == SIGTERM) {
            EXPECT_EQ(kit::Describe(Leftovers(folder)), "");
        }
        for (const auto& leftover : Leftovers(folder))
            fs::remove_all(folder / leftover);
    }
}

} // namespace
