// The restore transaction on real folders: backups made and extracted by the
// real 7z, a full disk (a small tmpfs), and a restore killed before its
// swap. The profiles folder is compared as a whole tree: names, types,
// modes, contents and link targets. The staged tree's check is in
// TestStagedTreeCheck.cpp, every step of the swap failed in turn in
// TestRestoreSwapSteps.cpp.

#include "RestoreFixture.h"
#include "platform/FailurePoint.h"
#include "platform/FileOps.h"
#include "restore/RestoreTransaction.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <random>
#include <string>

#ifndef _WIN32
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#else
#include <windows.h>
#endif

namespace fs = std::filesystem;
using restore::RecoveryOutcome;
using restore::RestoreTransaction;

namespace {

using namespace restore_test;

// Runs on both systems: a staged tree made by hand, swapped in; a second
// one abandoned before its swap.
TEST_F(RestoreTest, SwapReplacesWhatTheBackupHoldsAndTakingBackChangesNothing) {
    Write(profiles_ / "profiles.ini", "old ini");
    Write(profiles_ / "abc.default" / "prefs.js", "old prefs");
    Write(profiles_ / "abc.default" / "mine.js", "not in the backup");
    Write(profiles_ / "abc.default" / "places.sqlite", "old db");
    Write(profiles_ / "abc.default" / "places.sqlite-wal", "stale log");
    Write(profiles_ / "abc.default" / "cookies.sqlite-wal", "no restored database of its own");
    Write(profiles_ / "abc.default" / "storage" / "x", "a folder that a file replaces");
    Write(profiles_ / "abc.default" / "cache", "a file that a folder replaces");
    const Tree before = Snapshot(profiles_);

    {
        RestoreTransaction abandoned(Profiles());
        Write(fs::path(abandoned.StagingFolder()) / "profiles.ini", "new ini");
        EXPECT_FALSE(abandoned.CheckStagedTree(ListingOf(abandoned.StagingFolder())));
    }
    EXPECT_EQ(Snapshot(profiles_), before);
    EXPECT_FALSE(fs::exists(WorkFolder()));

    RestoreTransaction transaction(Profiles());
    const fs::path staging = transaction.StagingFolder();
    Write(staging / "profiles.ini", "new ini");
    Write(staging / "abc.default" / "prefs.js", "new prefs");
    Write(staging / "abc.default" / "places.sqlite", "new db");
    Write(staging / "abc.default" / "storage", "now a file");
    Write(staging / "abc.default" / "cache" / "y", "now a folder");
    Write(staging / "new.default" / "times.json", "a new profile");
    ASSERT_FALSE(transaction.CheckStagedTree(ListingOf(staging)));
    transaction.Swap();

    const fs::path profile = profiles_ / "abc.default";
    EXPECT_EQ(Names(profile), (std::vector<fs::path>{"cache", "cookies.sqlite-wal", "mine.js",
                                                     "places.sqlite", "prefs.js", "storage"}));
    const Tree after = Snapshot(profiles_);
    EXPECT_TRUE(after.at("profiles.ini").ends_with(" new ini"));
    EXPECT_EQ(after.at(fs::path("abc.default") / "mine.js"),
              before.at(fs::path("abc.default") / "mine.js"));
    EXPECT_TRUE(after.at(fs::path("abc.default") / "places.sqlite").ends_with(" new db"));
    EXPECT_TRUE(fs::is_regular_file(profile / "storage"));
    EXPECT_TRUE(fs::is_regular_file(profile / "cache" / "y"));
    EXPECT_TRUE(fs::is_regular_file(profiles_ / "new.default" / "times.json"));
    EXPECT_EQ(Names(base_), std::vector<fs::path>{"firefox"});
}

// Runs on both systems. A swap done, or taken back, whose clean-up fails
// (a file held open by another program on Windows): the restore is what it
// was, says that its work folder stays, and the next start removes it
// without a word; a restore before that start goes ahead all the same.
TEST_F(RestoreTest, AWorkFolderThatCannotBeRemovedIsToldAndBlocksNothing) {
    int told = 0;
    bool reached = true;
    for (std::uint64_t step = 1; reached; ++step) {
        ASSERT_LT(step, 100u);
        SCOPED_TRACE("failed at change " + std::to_string(step));
        fs::remove_all(profiles_);
        Write(profiles_ / "a.default" / "prefs.js", "old prefs");
        const auto prefs = [&] {
            std::ifstream in(profiles_ / "a.default" / "prefs.js");
            return std::string(std::istreambuf_iterator<char>(in), {});
        };
        bool swapped = false;
        bool left = false;
        {
            RestoreTransaction transaction(Profiles());
            Write(fs::path(transaction.StagingFolder()) / "a.default" / "prefs.js", "new prefs");
            ASSERT_FALSE(transaction.CheckStagedTree(ListingOf(transaction.StagingFolder())));
            platform::FailurePoint::FailAt(step, std::make_error_code(std::errc::io_error));
            try {
                transaction.Swap();
                swapped = true;
            } catch (const platform::FileOpError&) {
            }
            reached = platform::FailurePoint::Failed();
            platform::FailurePoint::Clear();
            left = transaction.WorkLeft();
        }
        if (!left)
            continue;
        ++told;
        EXPECT_EQ(prefs(), swapped ? "new prefs" : "old prefs");
        ASSERT_TRUE(fs::exists(WorkFolder()));
        EXPECT_FALSE(restore::RestoreUnfinishedIn(Profiles())); // no backup refused
        {
            RestoreTransaction next(Profiles());
            Write(fs::path(next.StagingFolder()) / "a.default" / "prefs.js", "newer prefs");
            ASSERT_FALSE(next.CheckStagedTree(ListingOf(next.StagingFolder())));
            next.Swap();
            EXPECT_FALSE(next.WorkLeft());
        }
        EXPECT_EQ(prefs(), "newer prefs");
        EXPECT_FALSE(fs::exists(WorkFolder()));
    }
    EXPECT_GT(told, 1);
}

#ifdef _WIN32
// A file of the old profile held open by another program (an indexer, a
// virus scanner) without leave to delete it: the swap is done, but undo
// cannot be emptied, and the work folder stays, told. While the file is
// still held, the next restore moves that folder aside and goes ahead; the
// next start removes it once the file is let go.
TEST_F(RestoreTest, AFileHeldOpenInUndoLeavesTheWorkFolderButBlocksNoLaterRestore) {
    Write(profiles_ / "a.default" / "prefs.js", "old prefs");
    const auto prefs = [&] {
        std::ifstream in(profiles_ / "a.default" / "prefs.js");
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const auto swapIn = [&](const std::string& contents) {
        RestoreTransaction transaction(Profiles());
        Write(fs::path(transaction.StagingFolder()) / "a.default" / "prefs.js", contents);
        EXPECT_FALSE(transaction.CheckStagedTree(ListingOf(transaction.StagingFolder())));
        transaction.Swap();
        return transaction.WorkLeft();
    };
    const HANDLE held =
        ::CreateFileW((profiles_ / "a.default" / "prefs.js").c_str(), GENERIC_READ, FILE_SHARE_READ,
                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(swapIn("new prefs"));
    EXPECT_EQ(prefs(), "new prefs");
    EXPECT_TRUE(fs::exists(WorkFolder()));
    EXPECT_FALSE(restore::RestoreUnfinishedIn(Profiles()));

    EXPECT_FALSE(swapIn("newer prefs"));
    EXPECT_EQ(prefs(), "newer prefs");
    EXPECT_FALSE(fs::exists(WorkFolder()));
    fs::path aside = WorkFolder();
    aside += ".left";
    EXPECT_TRUE(fs::exists(aside));

    ::CloseHandle(held);
    EXPECT_EQ(restore::RecoverUnfinishedRestore(Profiles()).outcome, RecoveryOutcome::None);
    EXPECT_FALSE(fs::exists(aside));
}
#endif

#ifndef _WIN32

TEST_F(RestoreTest, BackupMadeByTheRealArchiverIsRestoredWhole) {
    // The backup: modes, a link like Firefox's lock, a name that is not UTF-8.
    const fs::path source = base_ / "source";
    Write(source / "profiles.ini", "[Profile0]");
    Write(source / "abc.default" / "prefs.js", "new prefs");
    Write(source / "abc.default" / "places.sqlite", "new db");
    Write(source / "abc.default" / "\xff\xfe.js", "not UTF-8");
    fs::create_symlink("127.0.0.1:+4242", source / "abc.default" / "lock");
    fs::permissions(source / "abc.default", fs::perms(0750));
    fs::permissions(source / "abc.default" / "prefs.js", fs::perms(0600));
    ArchiverSteps::Backup(source, base_ / "backup.cvn");
    fs::create_directories(base_ / "expected");
    fs::copy(source, base_ / "expected",
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    fs::remove_all(source);

    Write(profiles_ / "abc.default" / "prefs.js", "old prefs");
    Write(profiles_ / "abc.default" / "\xff\xfe.js", "old, not UTF-8");
    Write(profiles_ / "abc.default" / "places.sqlite", "old db");
    Write(profiles_ / "abc.default" / "places.sqlite-wal", "stale");
    Write(profiles_ / "abc.default" / "places.sqlite-shm", "stale");
    Write(profiles_ / "abc.default" / "mine.js", "stays");
    fs::permissions(profiles_ / "abc.default", fs::perms(0700));
    Write(base_ / "expected" / "abc.default" / "mine.js", "stays");

    const auto listing = ArchiverSteps::List(base_ / "backup.cvn");
    ASSERT_TRUE(listing);
    RestoreTransaction transaction(Profiles());
    EXPECT_EQ(fs::status(WorkFolder()).permissions(), fs::perms(0700));
    const auto run = ArchiverSteps::Extract(transaction.StagingFolder(), base_ / "backup.cvn");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    ASSERT_EQ(transaction.CheckStagedTree(*listing), std::nullopt);
    transaction.Swap();

    EXPECT_EQ(Snapshot(profiles_), Snapshot(base_ / "expected"));
    EXPECT_EQ(Names(base_), (std::vector<fs::path>{"backup.cvn", "expected", "firefox"}));
}

TEST_F(RestoreTest, RestoredDatabaseIsReadWithoutTheCrashedSessionsLog) {
    if (std::system("command -v sqlite3 >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "sqlite3 is not installed";
    const fs::path source = base_ / "source";
    fs::create_directories(source / "abc.default");
    const auto sql = [](const fs::path& db, const std::string& script) {
        const std::string command = "sqlite3 '" + db.string() + "' \"" + script + "\" 2>&1";
        std::string output;
        FILE* pipe = ::popen(command.c_str(), "r");
        for (int c; pipe && (c = std::fgetc(pipe)) != EOF;)
            output += static_cast<char>(c);
        if (pipe)
            ::pclose(pipe);
        return output;
    };
    sql(source / "abc.default" / "places.sqlite",
        "CREATE TABLE places(url TEXT); INSERT INTO places VALUES('backed-up');");
    ArchiverSteps::Backup(source, base_ / "backup.cvn");
    fs::rename(source, profiles_);

    // After the backup, a session writes to the log and is killed: the log
    // stays beside the database, with rows the backup never had.
    const fs::path db = profiles_ / "abc.default" / "places.sqlite";
    sql(db, "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
            "INSERT INTO places VALUES('later'); INSERT INTO places VALUES('later too');"
            ".system kill -9 $PPID");
    ASSERT_TRUE(fs::exists(profiles_ / "abc.default" / "places.sqlite-wal"));

    const auto listing = ArchiverSteps::List(base_ / "backup.cvn");
    ASSERT_TRUE(listing);
    RestoreTransaction transaction(Profiles());
    ASSERT_EQ(ArchiverSteps::Extract(transaction.StagingFolder(), base_ / "backup.cvn").exitCode,
              0);
    ASSERT_EQ(transaction.CheckStagedTree(*listing), std::nullopt);
    transaction.Swap();

    EXPECT_FALSE(fs::exists(profiles_ / "abc.default" / "places.sqlite-wal"));
    EXPECT_FALSE(fs::exists(profiles_ / "abc.default" / "places.sqlite-shm"));
    EXPECT_EQ(sql(db, "PRAGMA integrity_check; SELECT url FROM places;"), "ok\nbacked-up\n");
}

TEST_F(RestoreTest, MissingProfilesFolderAndParentsAreCreatedOrLeftAbsent) {
    const fs::path source = base_ / "source";
    Write(source / "profiles.ini", "[Profile0]");
    Write(source / "abc.default" / "prefs.js", "prefs");
    ArchiverSteps::Backup(source, base_ / "backup.cvn");
    const auto listing = ArchiverSteps::List(base_ / "backup.cvn");
    ASSERT_TRUE(listing);

    profiles_ = base_ / "home" / ".mozilla" / "firefox";
    for (const bool swap : {false, true}) {
        SCOPED_TRACE(swap);
        RestoreTransaction transaction(Profiles());
        ASSERT_EQ(
            ArchiverSteps::Extract(transaction.StagingFolder(), base_ / "backup.cvn").exitCode, 0);
        ASSERT_EQ(transaction.CheckStagedTree(*listing), std::nullopt);
        if (swap)
            transaction.Swap();
        else
            transaction.TakeBack();
        EXPECT_EQ(fs::exists(base_ / "home"), swap);
    }
    EXPECT_EQ(Snapshot(profiles_), Snapshot(source));
    EXPECT_EQ(Names(profiles_.parent_path()), std::vector<fs::path>{"firefox"});
}

TEST_F(RestoreTest, FullDiskWhileExtractingChangesNothing) {
    const fs::path disk = base_ / "disk";
    Tmpfs tmpfs(disk, "size=1m");
    if (!tmpfs.Mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here";
    const fs::path source = base_ / "source";
    std::string noise(2 << 20, '\0');
    std::mt19937 random(1);
    for (char& c : noise)
        c = static_cast<char>(random());
    Write(source / "abc.default" / "big.bin", noise);
    ArchiverSteps::Backup(source, base_ / "backup.cvn");

    profiles_ = disk / "firefox";
    Write(profiles_ / "abc.default" / "prefs.js", "mine");
    const Tree before = Snapshot(profiles_);

    // The check before the run measures the profiles' own file system, also
    // for a profiles folder still to be made, and would refuse this backup.
    const auto listing = ArchiverSteps::List(base_ / "backup.cvn");
    ASSERT_TRUE(listing);
    const std::uint64_t free = restore::FreeSpaceForRestore(Profiles());
    EXPECT_LE(free, 1u << 20);
    EXPECT_EQ(restore::FreeSpaceForRestore((disk / "new" / "firefox").u16string()), free);
    EXPECT_GT(restore::SpaceNeededFor(*listing), free);
    EXPECT_GT(restore::FreeSpaceForRestore((base_ / "new" / "firefox").u16string()), 1u << 20);

    // Without it, the extract run fills the disk.
    {
        RestoreTransaction transaction(Profiles());
        const auto run = ArchiverSteps::Extract(transaction.StagingFolder(), base_ / "backup.cvn");
        EXPECT_EQ(archiver::CauseOf(run.exitCode, run.output), archiver::FailureCause::NoSpace)
            << run.output;
    }
    EXPECT_EQ(Snapshot(profiles_), before);
    EXPECT_EQ(Names(disk), std::vector<fs::path>{"firefox"});
}

TEST_F(RestoreTest, FullDiskAtAnyStepOfTheSwapTakesItAllBack) {
    // Renames need no room, but new folders (in the profiles folder and in
    // undo) and the journal need inodes: with the disk's inodes used up but
    // k, the swap fails at a different step for each k.
    const fs::path disk = base_ / "disk";
    Tmpfs tmpfs(disk, "size=4m,nr_inodes=400");
    if (!tmpfs.Mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here";
    const fs::path source = base_ / "source";
    Write(source / "a.default" / "prefs.js", "new prefs");
    Write(source / "a.default" / "sub" / "x", "new x");
    Write(source / "b.default" / "y", "new y");
    Write(source / "b.default" / "deeper" / "z", "new z");
    Write(source / "c.default" / "w", "new w");
    Write(source / "profiles.ini", "new ini");
    ArchiverSteps::Backup(source, base_ / "backup.cvn");
    const auto listing = ArchiverSteps::List(base_ / "backup.cvn");
    ASSERT_TRUE(listing);

    profiles_ = disk / "firefox";
    const auto reset = [&] {
        fs::remove_all(profiles_);
        Write(profiles_ / "a.default" / "prefs.js", "old prefs");
        Write(profiles_ / "a.default" / "places.sqlite-wal", "stale");
        Write(profiles_ / "b.default" / "mine", "mine");
        Write(profiles_ / "profiles.ini", "old ini");
    };
    reset();
    const Tree before = Snapshot(profiles_);

    int failed = 0;
    int succeeded = 0;
    for (int spare = 0; spare <= 12; ++spare) {
        SCOPED_TRACE(spare);
        reset();
        RestoreTransaction transaction(Profiles());
        ASSERT_EQ(
            ArchiverSteps::Extract(transaction.StagingFolder(), base_ / "backup.cvn").exitCode, 0);
        ASSERT_EQ(transaction.CheckStagedTree(*listing), std::nullopt);

        const fs::path filler = disk / "filler";
        fs::create_directories(filler);
        std::vector<fs::path> fill;
        for (int i = 0;; ++i) {
            const fs::path file = filler / std::to_string(i);
            const int handle = ::open(file.c_str(), O_CREAT | O_WRONLY, 0600);
            if (handle < 0)
                break;
            ::close(handle);
            fill.push_back(file);
        }
        for (int i = 0; i < spare && !fill.empty(); ++i) {
            fs::remove(fill.back());
            fill.pop_back();
        }
        try {
            transaction.Swap();
            ++succeeded;
            fs::remove_all(filler);
            // What the backup does not hold stays, a log without its database too.
            Tree expected = Snapshot(source);
            for (const char* kept : {"b.default/mine", "a.default/places.sqlite-wal"})
                expected[kept] = before.at(kept);
            EXPECT_EQ(Snapshot(profiles_), expected);
        } catch (const platform::FileOpError& error) {
            ++failed;
            fs::remove_all(filler);
            EXPECT_EQ(error.Code(), std::errc::no_space_on_device) << error.what();
            EXPECT_EQ(Snapshot(profiles_), before);
        }
        EXPECT_EQ(Names(disk), std::vector<fs::path>{"firefox"});
    }
    EXPECT_GT(failed, 2);
    EXPECT_GT(succeeded, 0);
}

TEST_F(RestoreTest, RecoveryRemovesALeftoverStagingAndLeavesARunningRestoreAlone) {
    Write(profiles_ / "prefs.js", "mine");
    const Tree before = Snapshot(profiles_);
    EXPECT_EQ(restore::RecoverUnfinishedRestore(Profiles()).outcome, RecoveryOutcome::None);

    {
        RestoreTransaction running(Profiles());
        Write(fs::path(running.StagingFolder()) / "prefs.js", "staged");
        EXPECT_EQ(restore::RecoverUnfinishedRestore(Profiles()).outcome, RecoveryOutcome::None);
        EXPECT_TRUE(fs::exists(fs::path(running.StagingFolder()) / "prefs.js"));
        EXPECT_THROW(RestoreTransaction second(Profiles()), platform::FileOpError);
    }

    // Killed while extracting: a work folder without a journal.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        RestoreTransaction killed(Profiles());
        Write(fs::path(killed.StagingFolder()) / "prefs.js", "staged");
        ::kill(::getpid(), SIGKILL);
    }
    ::waitpid(child, nullptr, 0);
    ASSERT_TRUE(fs::exists(WorkFolder()));
    EXPECT_EQ(restore::RecoverUnfinishedRestore(Profiles()).outcome, RecoveryOutcome::TakenBack);
    EXPECT_FALSE(fs::exists(WorkFolder()));
    EXPECT_EQ(Snapshot(profiles_), before);
}

#endif

#ifndef _WIN32

// A profile kept elsewhere, with a link to it in the profiles folder: the
// link stays, and the backup's files go into the folder it points to, all
// or nothing with the rest. On another file system that folder gets a work
// folder of its own beside it, as nothing can be renamed across.
class LinkedProfile : public RestoreTest {
protected:
    void MakeOld(const fs::path& elsewhere) const {
        fs::remove_all(profiles_);
        fs::remove_all(elsewhere);
        Write(elsewhere / "prefs.js", "old prefs");
        Write(elsewhere / "mine.js", "not in the backup");
        Write(profiles_ / "profiles.ini", "old ini");
        fs::create_directory_symlink(elsewhere, profiles_ / "a.default");
    }
    static void Stage(RestoreTransaction& transaction) {
        const fs::path staging = transaction.StagingFolder();
        Write(staging / "profiles.ini", "new ini");
        Write(staging / "a.default" / "prefs.js", "new prefs");
        Write(staging / "a.default" / "sub" / "new.json", "new");
        fs::permissions(staging / "a.default" / "sub", fs::perms(0750));
        EXPECT_FALSE(transaction.CheckStagedTree(ListingOf(staging)));
    }
    // Either both paths as they were or both as the backup has them, the
    // link kept, and no work folder left on either side.
    void ExpectWholeOrUntouched(const fs::path& elsewhere, const Tree& profilesBefore,
                                const Tree& elsewhereBefore) const {
        EXPECT_EQ(fs::read_symlink(profiles_ / "a.default"), elsewhere);
        EXPECT_EQ(Names(elsewhere.parent_path()), std::vector<fs::path>{"a.default"});
        EXPECT_FALSE(fs::exists(WorkFolder()));
        if (Snapshot(profiles_) == profilesBefore) {
            EXPECT_EQ(Snapshot(elsewhere), elsewhereBefore);
            return;
        }
        std::ifstream prefs(elsewhere / "prefs.js");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(prefs), {}), "new prefs");
        EXPECT_TRUE(fs::exists(elsewhere / "mine.js"));
        EXPECT_TRUE(fs::exists(elsewhere / "sub" / "new.json"));
        EXPECT_EQ(fs::status(elsewhere / "sub").permissions(), fs::perms(0750));
    }
    // Failed at each change in turn, then killed at each: all back, in both
    // paths, or whole once the next start has ended it.
    void FailAndKillAtEveryChange(const fs::path& elsewhere) const {
        MakeOld(elsewhere);
        const Tree profilesBefore = Snapshot(profiles_);
        const Tree elsewhereBefore = Snapshot(elsewhere);
        bool reached = true;
        for (std::uint64_t step = 1; reached; ++step) {
            ASSERT_LT(step, 100u);
            SCOPED_TRACE("failed at change " + std::to_string(step));
            MakeOld(elsewhere);
            std::optional<RestoreTransaction> transaction(std::in_place, Profiles());
            Stage(*transaction);
            platform::FailurePoint::FailAt(step, std::make_error_code(std::errc::io_error));
            try {
                transaction->Swap();
            } catch (const platform::FileOpError&) {
            }
            reached = platform::FailurePoint::Failed();
            platform::FailurePoint::Clear();
            transaction.reset();
            // A work folder that failed to go is the next start's.
            if (fs::exists(WorkFolder()))
                static_cast<void>(restore::RecoverUnfinishedRestore(Profiles()));
            ExpectWholeOrUntouched(elsewhere, profilesBefore, elsewhereBefore);
        }
        reached = true;
        for (std::uint64_t step = 1; reached; ++step) {
            ASSERT_LT(step, 100u);
            SCOPED_TRACE("killed at change " + std::to_string(step));
            MakeOld(elsewhere);
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                RestoreTransaction transaction(Profiles());
                Stage(transaction);
                platform::FailurePoint::EndProcessAt(step);
                transaction.Swap();
                std::_Exit(0);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status));
            reached = WEXITSTATUS(status) == platform::FailurePoint::kExitCode;
            if (fs::exists(WorkFolder()))
                static_cast<void>(restore::RecoverUnfinishedRestore(Profiles()));
            ExpectWholeOrUntouched(elsewhere, profilesBefore, elsewhereBefore);
        }
    }
};

TEST_F(LinkedProfile, AProfileFolderThatIsALinkKeepsItsLink) {
    FailAndKillAtEveryChange(base_ / "elsewhere" / "a.default");
}

TEST_F(LinkedProfile, ALinkToAnotherFileSystemIsRestoredThroughAWorkFolderBesideItsTarget) {
    const Tmpfs disk(base_ / "disk", "size=4m");
    if (!disk.Mounted())
        GTEST_SKIP() << "mounting is not permitted here";
    FailAndKillAtEveryChange(base_ / "disk" / "a.default");
}

#endif

#ifndef _WIN32

// A disk or tmpfs mounted on the profiles folder itself: nothing beside it
// can be renamed into it, so the work is done inside it, and left out.
TEST_F(RestoreTest, AProfilesFolderThatIsAMountPointHoldsItsOwnWork) {
    const Tmpfs mounted(profiles_, "size=4m,mode=0700");
    if (!mounted.Mounted())
        GTEST_SKIP() << "mounting is not permitted here";
    Write(profiles_ / "profiles.ini", "old ini");
    Write(profiles_ / "a.default" / "prefs.js", "old prefs");
    Write(profiles_ / "a.default" / "mine.js", "not in the backup");

    RestoreTransaction transaction(Profiles());
    const fs::path staging = transaction.StagingFolder();
    EXPECT_EQ(fs::path(staging).parent_path().parent_path(), profiles_);
    Write(staging / "profiles.ini", "new ini");
    Write(staging / "a.default" / "prefs.js", "new prefs");
    ASSERT_FALSE(transaction.CheckStagedTree(ListingOf(staging)));
    transaction.Swap();

    Write(base_ / "expected" / "profiles.ini", "new ini");
    Write(base_ / "expected" / "a.default" / "prefs.js", "new prefs");
    Write(base_ / "expected" / "a.default" / "mine.js", "not in the backup");
    fs::permissions(base_ / "expected", fs::perms(0700));
    EXPECT_EQ(Snapshot(profiles_), Snapshot(base_ / "expected"));
    EXPECT_EQ(Names(base_), (std::vector<fs::path>{"expected", "firefox"}));
}

#endif

} // namespace
