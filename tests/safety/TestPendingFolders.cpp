// Every end of a backup leaves nothing beside the backup file: a signal
// that ends the program removes the pending folder on its way out, and what
// a SIGKILL or a power cut leaves is removed at the next start, but only
// what the program itself recorded and still finds as it left it. Real
// signals, the real 7-Zip, real copies of the fixture's databases, and a
// program that ends without clearing up.
#include "SafetyKit.h"
#include "platform/Paths.h"
#include "platform/PendingFile.h"
#include "platform/StateFolder.h"

#include <csignal>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace safety;
using kit::Contents;
using kit::WriteFile;

namespace {

#ifndef _WIN32
// Where a backup with the history unticked is ended.
enum class Point { PlacesCopy, FirstArchiverRun, SecondArchiverRun };

const char* NameOf(Point point) {
    switch (point) {
    case Point::PlacesCopy:
        return "during the copy of the places";
    case Point::FirstArchiverRun:
        return "during 7-Zip's run over the profiles";
    case Point::SecondArchiverRun:
        return "during 7-Zip's run that adds the copies";
    }
    return "";
}
#endif

// The records in the state folder of pending folders in `folder`; other
// tests may keep records of their own there meanwhile.
std::size_t RecordsFor(const fs::path& folder) {
    const fs::path::string_type& name = folder.native();
    const std::string bytes(reinterpret_cast<const char*>(name.data()),
                            name.size() * sizeof(fs::path::value_type));
    std::error_code ignored;
    std::size_t count = 0;
    for (fs::directory_iterator entry(platform::StateFolder(), ignored);
         !ignored && entry != fs::directory_iterator(); entry.increment(ignored))
        if (kit::Contents(entry->path()).find(bytes) != std::string::npos)
            ++count;
    return count;
}

// A run beside `target` that ends without clearing up.
void LeavePending(const fs::path& target) {
#ifdef _WIN32
    const fs::path leaver = kit::BuiltProgramFolder() / "pending-leaver.exe";
#else
    const fs::path leaver = kit::BuiltProgramFolder() / "pending-leaver";
#endif
    const kit::ProgramRun run = kit::RunProgram(leaver, {target.u16string()});
    ASSERT_TRUE(run.started && run.exitCode == 0) << run.output;
}

class PendingFolders : public testing::Test {
protected:
    void SetUp() override {
        // As for a program started from a desktop: every terminating signal
        // with its default action, which the program then takes over.
#ifndef _WIN32
        for (int signal : {SIGTERM, SIGINT, SIGHUP})
            std::signal(signal, SIG_DFL);
#endif
        ASSERT_TRUE(sandbox.UnpackFixture());
        fs::create_directories(folder);
        WriteFile(backup, "the earlier backup");
    }

#ifndef _WIN32
    // Runs `body` in a child process, which must end by `signal`.
    template <class Body> void EndedBy(int signal, Body body) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            body();
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "it had ended already";
        EXPECT_EQ(WTERMSIG(status), signal);
    }
#endif

    kit::Sandbox sandbox;
    const fs::path folder = sandbox.File("backups");
    const fs::path backup = folder / "old.cvn";
};

#ifndef _WIN32
// The signal comes as from outside, to the program in the middle of its
// work; after SIGKILL the archiver is killed too, as a power cut would.
[[noreturn]] void End(int signal, long child) {
    if (child != 0) // as the window does: a terminating signal ends the archiver too
        platform::SetChildToEndOnTermination(child);
    if (signal == SIGKILL && child != 0) {
        // Gone before the next start looks, as after a power cut: a 7-Zip
        // still dying could write into the folder that start removes.
        kill(static_cast<pid_t>(child), SIGKILL);
        waitpid(static_cast<pid_t>(child), nullptr, 0);
    }
    raise(signal);
    _exit(0);
}

TEST_F(PendingFolders, ASignalAtAnyPointLeavesNothingOnceTheNextStartHasRun) {
    const kit::FileTree profiles = kit::Snapshot(sandbox.profiles);
    for (const Point point : {Point::PlacesCopy, Point::FirstArchiverRun, Point::SecondArchiverRun})
        for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGKILL}) {
            SCOPED_TRACE(std::string(NameOf(point)) + ", " + strsignal(signal));
            EndedBy(signal, [&] {
                kit::FakeForm form;
                form.SetChecked("BrowsingHistoryCheckBox", false);
                if (point == Point::PlacesCopy)
                    form.whileWorkRuns = [signal](int) { End(signal, 0); };
                else
                    form.whileChildRuns = [&form, point, signal](long child) {
                        if (form.children.size() == (point == Point::FirstArchiverRun ? 1u : 2u))
                            End(signal, child);
                    };
                PressBackup(form, sandbox, backup);
            });
            if (signal != SIGKILL) { // it cleared up on its way out
                EXPECT_EQ(kit::Describe(Leftovers(folder)), "");
                EXPECT_EQ(RecordsFor(folder), 0u);
            } else {
                EXPECT_EQ(Leftovers(folder).size(), 1u);
                EXPECT_EQ(RecordsFor(folder), 1u);
            }

            platform::RemoveLeftoverPendingFolders(); // the next start

            EXPECT_EQ(kit::Describe(Leftovers(folder)), "");
            EXPECT_EQ(RecordsFor(folder), 0u);
            EXPECT_EQ(Contents(backup), "the earlier backup");
            EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
            EXPECT_EQ(kit::Difference(profiles, kit::Snapshot(sandbox.profiles)), "");
        }
    // Nothing of the runs in the state folder either.
    EXPECT_FALSE(fs::exists(platform::StateFolder()));
}
#endif

// The next start removes a recorded folder only while no running program
// holds its record, and only as the program left it: with its mark, or
// empty. A folder put in its place, or a link, stays.
TEST_F(PendingFolders, TheNextStartRemovesOnlyWhatIsStillItsOwn) {
    enum class Then { Nothing, Emptied, ReplacedByAFolder, ReplacedByALink };
    struct Case {
        const char* name;
        Then then;
        bool removed;
    };
    std::vector<Case> cases = {Case{"as left", Then::Nothing, true},
                               Case{"emptied", Then::Emptied, true},
                               Case{"a folder in its place", Then::ReplacedByAFolder, false}};
#ifndef _WIN32
    cases.push_back(Case{"a link in its place", Then::ReplacedByALink, false});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LeavePending(backup);
        ASSERT_EQ(Leftovers(folder).size(), 1u);
        const fs::path left = folder / *Leftovers(folder).begin();
        const fs::path users = sandbox.File("users");
        switch (c.then) {
        case Then::Nothing:
            break;
        case Then::Emptied:
            for (const auto& entry : fs::directory_iterator(left))
                fs::remove(entry.path());
            break;
        case Then::ReplacedByAFolder:
            fs::remove_all(left);
            fs::create_directories(left);
            WriteFile(left / "notes.txt", "the user's");
            break;
        case Then::ReplacedByALink:
            fs::remove_all(left);
            fs::create_directories(users);
            WriteFile(users / "notes.txt", "the user's");
            fs::create_directory_symlink(users, left);
            break;
        }

        platform::RemoveLeftoverPendingFolders();

        EXPECT_EQ(fs::exists(fs::symlink_status(left)), !c.removed);
        if (!c.removed) {
            EXPECT_EQ(Contents(left / "notes.txt"), "the user's");
            fs::remove_all(left);
        }
        EXPECT_EQ(RecordsFor(folder), 0u); // the record is done with either way
        fs::remove_all(users);
    }

    // A run in progress: its folder and record stay, whoever looks.
    {
        platform::PendingFile pending(backup.u16string());
        WriteFile(platform::ToPath(pending.Name()), "being written");
        platform::RemoveLeftoverPendingFolders();
        EXPECT_EQ(Contents(platform::ToPath(pending.Name())), "being written");
        EXPECT_EQ(RecordsFor(folder), 1u);
    }
    EXPECT_EQ(kit::Describe(Leftovers(folder)), "");
    EXPECT_EQ(RecordsFor(folder), 0u);
    EXPECT_EQ(Contents(backup), "the earlier backup");
}

// A backup file named relative to the working folder, as typed on the
// command line: the next start, in another working folder, still finds
// what a killed run left and removes it.
TEST_F(PendingFolders, AKilledRunOfARelativeNameIsRemovedFromAnyWorkingFolder) {
    const fs::path working = fs::current_path();
    fs::current_path(folder);
    LeavePending(backup.filename());
    fs::current_path(sandbox.root.path());
    ASSERT_EQ(Leftovers(folder).size(), 1u);

    platform::RemoveLeftoverPendingFolders();

    fs::current_path(working);
    EXPECT_EQ(kit::Describe(Leftovers(folder)), "");
    EXPECT_EQ(RecordsFor(folder), 0u);
    EXPECT_EQ(Contents(backup), "the earlier backup");
}

} // namespace
