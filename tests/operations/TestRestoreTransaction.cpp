// The restore transaction on real folders: backups made and extracted by the
// real 7z, hostile archives, a full disk (a small tmpfs), and a program
// killed during the swap. The profiles folder is compared as a whole tree:
// names, types, modes, contents and link targets.

#include "archiver/ArchiveListing.h"
#include "operations/RestoreTransaction.h"
#include "platform/FileOps.h"
#include "platform/Paths.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <random>
#include <string>

#ifndef _WIN32
#include "../archiver/RealArchiver.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#endif

namespace fs = std::filesystem;
using operations::RecoveryOutcome;
using operations::RestoreTransaction;

namespace {

// Every entry below the root, links not followed: type, mode, and the
// content of a file or the target of a link.
using Tree = std::map<fs::path, std::string>;

// A missing root gives the same empty tree as an empty folder, and the root's own mode is not
// recorded, so tests that care about either check it separately.
Tree Snapshot(const fs::path& root) {
    Tree tree;
    if (!fs::exists(fs::symlink_status(root)))
        return tree;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        // Describes a link itself. The iterator does not descend through links to folders either,
        // so what lies outside the root is never read.
        const fs::file_status status = it->symlink_status();
        // Paths are kept relative to the root, which lets trees in different places be compared,
        // such as the profiles folder with the expected copy.
        std::string& description = tree[it->path().lexically_relative(root)];
        // The mode is written in decimal, so 0600 appears as 384. Both numbers come before the
        // content, which is why some checks below look at the end of the description.
        description = std::to_string(static_cast<int>(status.type())) + " " +
                      std::to_string(static_cast<unsigned>(status.permissions())) + " ";
        if (status.type() == fs::file_type::regular) {
            std::ifstream in(it->path(), std::ios::binary);
            description.append(std::istreambuf_iterator<char>(in), {});
        } else if (status.type() == fs::file_type::symlink) {
            description += fs::read_symlink(it->path()).string();
        }
    }
    return tree;
}

// Creates the parent folders too, with default modes, so a test that depends on a folder's mode
// sets it afterwards.
void Write(const fs::path& file, const std::string& content) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
}

std::vector<fs::path> Names(const fs::path& folder) {
    std::vector<fs::path> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename());
    // Directory order is unspecified, and the results are compared as whole vectors.
    std::sort(names.begin(), names.end());
    return names;
}

// The listing that 7-Zip would give for a staged tree built by hand.
archiver::ArchiveListing ListingOf(const fs::path& staging) {
    archiver::ArchiveListing listing;
    for (auto it = fs::recursive_directory_iterator(staging);
         it != fs::recursive_directory_iterator(); ++it) {
        // Taken without following links, so a link to a folder is listed as a link and not as a
        // folder.
        const fs::file_status status = it->symlink_status();
        listing.entries.push_back({it->path().lexically_relative(staging).generic_u16string(),
                                   status.type() == fs::file_type::directory,
                                   status.type() == fs::file_type::symlink, 0});
    }
    return listing;
}

// Everything lives below base_: the profiles folder as "firefox" and, while a transaction lives,
// its work folder beside it. A look at the names in base_ therefore shows whether a transaction
// cleaned up.
class RestoreTest : public testing::Test {
protected:
    void SetUp() override {
        // The random number and the clock together keep runs at the same time apart.
        base_ = fs::temp_directory_path() /
                ("corvane-restore-" + std::to_string(std::random_device{}()) + "-" +
                 std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        fs::create_directories(base_);
        // Named but not created, as some tests need the folder to be absent.
        profiles_ = base_ / "firefox";
    }
    void TearDown() override {
        std::error_code error;
        fs::remove_all(base_, error);
    }

    // Reads profiles_ at the time of the call, so a test that points it elsewhere gets the new
    // place from here on.
    std::u16string Profiles() const { return profiles_.u16string(); }
    // Matches the transaction's folder only while profiles_ is base_ / "firefox"; tests that move
    // profiles_ look at the names in the parent folder instead.
    fs::path WorkFolder() const { return base_ / ".firefox.corvane-restore"; }

    fs::path base_;
    fs::path profiles_;
};

// Runs on both systems: a staged tree made by hand, swapped in; a second
// one abandoned before its swap.
TEST_F(RestoreTest, SwapReplacesWhatTheBackupHoldsAndAbortChangesNothing) {
    Write(profiles_ / "profiles.ini", "old ini");
    Write(profiles_ / "abc.default" / "prefs.js", "old prefs");
    Write(profiles_ / "abc.default" / "mine.js", "not in the backup");
    Write(profiles_ / "abc.default" / "places.sqlite", "old db");
    Write(profiles_ / "abc.default" / "places.sqlite-wal", "stale log");
    // This log stays, since the backup brings no cookies.sqlite. The log of places.sqlite above
    // must go, because its database is replaced and the log belongs to the old one.
    Write(profiles_ / "abc.default" / "cookies.sqlite-wal", "no restored database of its own");
    Write(profiles_ / "abc.default" / "storage" / "x", "a folder that a file replaces");
    Write(profiles_ / "abc.default" / "cache", "a file that a folder replaces");
    const Tree before = Snapshot(profiles_);

    {
        // Leaves its block after a passed check but without Swap or Abort, so its destructor has
        // to remove the work folder.
        RestoreTransaction abandoned(Profiles());
        Write(fs::path(abandoned.StagingFolder()) / "profiles.ini", "new ini");
        // CheckStagedTree returns the reason for refusing a tree, so an empty result means that
        // the tree was accepted.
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
    // The check has to pass before the swap; Swap throws after a refusal, as a later test shows.
    ASSERT_FALSE(transaction.CheckStagedTree(ListingOf(staging)));
    transaction.Swap();

    const fs::path profile = profiles_ / "abc.default";
    // The backup replaces a file by a folder (cache) and a folder by a file (storage), keeps what
    // it does not mention and drops the old places.sqlite-wal.
    EXPECT_EQ(Names(profile), (std::vector<fs::path>{"cache", "cookies.sqlite-wal", "mine.js",
                                                     "places.sqlite", "prefs.js", "storage"}));
    const Tree after = Snapshot(profiles_);
    EXPECT_TRUE(after.at("profiles.ini").ends_with(" new ini"));
    // Compares the whole description, so the mode of a file that the backup lacks must be
    // unchanged as well.
    EXPECT_EQ(after.at(fs::path("abc.default") / "mine.js"),
              before.at(fs::path("abc.default") / "mine.js"));
    EXPECT_TRUE(after.at(fs::path("abc.default") / "places.sqlite").ends_with(" new db"));
    EXPECT_TRUE(fs::is_regular_file(profile / "storage"));
    EXPECT_TRUE(fs::is_regular_file(profile / "cache" / "y"));
    EXPECT_TRUE(fs::is_regular_file(profiles_ / "new.default" / "times.json"));
    // The transaction is still alive here: the swap itself removes the work folder and does not
    // leave that to the destructor.
    EXPECT_EQ(Names(base_), std::vector<fs::path>{"firefox"});
}

#ifndef _WIN32

// The real flow's archiver runs: listing, extract into staging.
struct ArchiverSteps {
    // Archives what lies in source, not the folder itself: the names are passed without a path and
    // the archiver runs inside source, so the entries are relative to the later staging folder.
    static void Backup(const fs::path& source, const fs::path& archive,
                       const std::vector<std::string>& extraSwitches = {}) {
        std::vector<std::string> arguments{"a", "-t7z"};
        arguments.insert(arguments.end(), extraSwitches.begin(), extraSwitches.end());
        // Ends the switches, so that a name starting with a dash is still taken as a file. Extra
        // switches have to come before it.
        arguments.insert(arguments.end(), {"--", archive.string()});
        for (const fs::path& name : Names(source))
            arguments.push_back(name.string());
        const auto result = testing_archiver::RunArchiver(arguments, std::nullopt, source);
        // A failed ASSERT returns from this function only, and the calling test goes on; it then
        // stops at its own check of the listing.
        ASSERT_EQ(result.exitCode, 0) << result.output;
    }
    static std::optional<archiver::ArchiveListing> List(const fs::path& archive) {
        const auto result = testing_archiver::RunArchiver(
            archiver::PlanLaunch(archiver::ListingArguments(archive.u16string(), u"")));
        return archiver::ParseListing(result.exitCode, result.output);
    }
    // The archive's own folders are kept (x), questions are answered with yes (-y) and wildcards
    // in names are switched off (-spd). Both paths stand in quotes, as they may hold blanks.
    static testing_archiver::ArchiverResult Extract(const std::u16string& staging,
                                                    const fs::path& archive) {
        return testing_archiver::RunArchiver(archiver::PlanLaunch(
            u"x -y -t7z -spd -o\"" + staging + u"\" \"" + archive.u16string() + u"\""));
    }
};

// A tmpfs mounted for the test's lifetime; nothing when mounting is not
// permitted.
class Tmpfs {
public:
    // Mounting needs rights that an ordinary user often lacks. A failure is only remembered, and
    // the test asks Mounted() and skips.
    Tmpfs(const fs::path& folder, const std::string& options) : folder_(folder) {
        fs::create_directories(folder);
        mounted_ = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    // Runs before TearDown, as the object is local to the test body; a folder that is still a
    // mount point cannot be removed. Detaching works even if something on the disk is still open.
    ~Tmpfs() {
        if (mounted_)
            ::umount2(folder_.c_str(), MNT_DETACH);
    }
    bool Mounted() const { return mounted_; }

private:
    fs::path folder_;
    bool mounted_ = false;
};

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
    // The expected tree is copied before source is deleted. What is later found in the profiles
    // folder can thus have come only from the archive or from what was there before.
    fs::create_directories(base_ / "expected");
    // Links are copied as links, because the lock link points at no file and could not be
    // followed.
    fs::copy(source, base_ / "expected",
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    fs::remove_all(source);

    Write(profiles_ / "abc.default" / "prefs.js", "old prefs");
    Write(profiles_ / "abc.default" / "\xff\xfe.js", "old, not UTF-8");
    Write(profiles_ / "abc.default" / "places.sqlite", "old db");
    Write(profiles_ / "abc.default" / "places.sqlite-wal", "stale");
    Write(profiles_ / "abc.default" / "places.sqlite-shm", "stale");
    Write(profiles_ / "abc.default" / "mine.js", "stays");
    // The live folder has 0700 and the backup 0750. The expected tree has 0750, so the swap must
    // also change the mode of a folder that stays in place.
    fs::permissions(profiles_ / "abc.default", fs::perms(0700));
    // The backup does not hold this file, so it is added to the expected tree by hand.
    Write(base_ / "expected" / "abc.default" / "mine.js", "stays");

    const auto listing = ArchiverSteps::List(base_ / "backup.cvn");
    ASSERT_TRUE(listing);
    RestoreTransaction transaction(Profiles());
    // Staged files are a whole profile with its passwords and cookies, so nobody but the owner may
    // enter the work folder.
    EXPECT_EQ(fs::status(WorkFolder()).permissions(), fs::perms(0700));
    const auto run = ArchiverSteps::Extract(transaction.StagingFolder(), base_ / "backup.cvn");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    ASSERT_EQ(transaction.CheckStagedTree(*listing), std::nullopt);
    transaction.Swap();

    // One comparison covers the modes, the link, the name that is not UTF-8, the kept file and the
    // removed -wal and -shm.
    EXPECT_EQ(Snapshot(profiles_), Snapshot(base_ / "expected"));
    EXPECT_EQ(Names(base_), (std::vector<fs::path>{"backup.cvn", "expected", "firefox"}));
}

TEST_F(RestoreTest, RestoredDatabaseIsReadWithoutTheCrashedSessionsLog) {
    if (std::system("command -v sqlite3 >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "sqlite3 is not installed";
    const fs::path source = base_ / "source";
    fs::create_directories(source / "abc.default");
    // The shell sees the path in single quotes and the script in double quotes, so the SQL can use
    // single quotes for its strings. Error output is merged in, so a failing statement shows up in
    // the compared text.
    const auto sql = [](const fs::path& db, const std::string& script) {
        const std::string command = "sqlite3 '" + db.string() + "' \"" + script + "\" 2>&1";
        std::string output;
        FILE* pipe = ::popen(command.c_str(), "r");
        // An int holds each character, because EOF has to differ from every byte value. A failed
        // popen skips the loop and gives an empty result.
        for (int c; pipe && (c = std::fgetc(pipe)) != EOF;)
            output += static_cast<char>(c);
        if (pipe)
            ::pclose(pipe);
        return output;
    };
    sql(source / "abc.default" / "places.sqlite",
        "CREATE TABLE places(url TEXT); INSERT INTO places VALUES('backed-up');");
    ArchiverSteps::Backup(source, base_ / "backup.cvn");
    // The live profile is the very folder that was backed up, so the rows added next are the only
    // difference between the two.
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

    // Kept beside the restored database, the log would describe pages of another state of it, and
    // SQLite could bring back later rows or find the file damaged.
    EXPECT_FALSE(fs::exists(profiles_ / "abc.default" / "places.sqlite-wal"));
    EXPECT_FALSE(fs::exists(profiles_ / "abc.default" / "places.sqlite-shm"));
    // The first line is the integrity check's answer, the second the only row the backup had;
    // neither of the later rows may show up.
    EXPECT_EQ(sql(db, "PRAGMA integrity_check; SELECT url FROM places;"), "ok\nbacked-up\n");
}

TEST_F(RestoreTest, MissingProfilesFolderAndParentsAreCreatedOrLeftAbsent) {
    const fs::path source = base_ / "source";
    Write(source / "profiles.ini", "[Profile0]");
    Write(source / "abc.default" / "prefs.js", "prefs");
    ArchiverSteps::Backup(source, base_ / "backup.cvn");
    const auto listing = ArchiverSteps::List(base_ / "backup.cvn");
    ASSERT_TRUE(listing);

    // Two parent folders are missing as well, and the work folder needs a place beside the
    // profiles folder, so the transaction has to create them.
    profiles_ = base_ / "home" / ".mozilla" / "firefox";
    // Aborts first, while home is still absent, and then swaps from the same starting point.
    for (const bool swap : {false, true}) {
        SCOPED_TRACE(swap);
        RestoreTransaction transaction(Profiles());
        ASSERT_EQ(
            ArchiverSteps::Extract(transaction.StagingFolder(), base_ / "backup.cvn").exitCode, 0);
        ASSERT_EQ(transaction.CheckStagedTree(*listing), std::nullopt);
        if (swap)
            transaction.Swap();
        else
            transaction.Abort();
        // After Abort even the parents created for the work folder must be gone, and after Swap
        // they stay. The transaction still exists here, so its destructor has no part in this.
        EXPECT_EQ(fs::exists(base_ / "home"), swap);
    }
    EXPECT_EQ(Snapshot(profiles_), Snapshot(source));
    EXPECT_EQ(Names(profiles_.parent_path()), std::vector<fs::path>{"firefox"});
}

TEST_F(RestoreTest, HostileArchivesAreRefusedAndChangeNothing) {
    // Stays empty throughout: it is where the links point, and any file in it would show that a
    // write left the staging folder.
    const fs::path victim = base_ / "victim";
    fs::create_directories(victim);
    Write(profiles_ / "abc.default" / "prefs.js", "mine");
    Write(profiles_ / "profiles.ini", "mine");
    const Tree before = Snapshot(profiles_);

    // Renames an entry inside a finished archive, which gives names such as "../../x" that adding
    // files by their plain names would not produce.
    const auto rename = [](const fs::path& archive, const std::string& from,
                           const std::string& to) {
        const auto result =
            testing_archiver::RunArchiver({"rn", "-t7z", "--", archive.string(), from, to});
        ASSERT_EQ(result.exitCode, 0) << result.output;
    };
    // An archive may be stopped at either of two places. The cause is what the extract run
    // reports, the reason what the check of the staged tree says; the climbing link is already
    // refused by the archiver and so has no reason.
    const struct {
        const char* name;
        std::function<void(const fs::path& source, const fs::path& archive)> build;
        archiver::FailureCause cause; // of the extract run; Unknown when it passes
        std::optional<std::u16string> reason;
    } cases[] = {
        {"entry climbing out",
         [&](const fs::path& source, const fs::path& archive) {
             Write(source / "x", "planted");
             ArchiverSteps::Backup(source, archive);
             rename(archive, "x", "../../x");
         },
         archiver::FailureCause::Unknown, operations::kUnsafeNameReason},
        {"absolute entry",
         [&](const fs::path& source, const fs::path& archive) {
             Write(source / "x", "planted");
             // The switch -spf stores full paths, so the entry's name is the absolute path of x in
             // source.
             const auto result = testing_archiver::RunArchiver(
                 {"a", "-t7z", "-spf", "--", archive.string(), (source / "x").string()});
             ASSERT_EQ(result.exitCode, 0) << result.output;
         },
         archiver::FailureCause::Unknown, operations::kUnsafeNameReason},
        {"absolute link",
         [&](const fs::path& source, const fs::path& archive) {
             fs::create_directories(source);
             fs::create_symlink(victim, source / "link");
             ArchiverSteps::Backup(source, archive);
         },
         archiver::FailureCause::Unknown, operations::kOutsideLinkReason},
        {"climbing link",
         [&](const fs::path& source, const fs::path& archive) {
             fs::create_directories(source / "abc.default");
             // Seen from abc.default, the first step up reaches the root of the backup and the
             // second leaves it.
             fs::create_symlink("../../victim", source / "abc.default" / "link");
             ArchiverSteps::Backup(source, archive);
         },
         archiver::FailureCause::UnsafeLink, std::nullopt},
        {"file through a link",
         [&](const fs::path& source, const fs::path& archive) {
             fs::create_directories(source / "sub");
             // The link stays inside the tree and would be harmless alone. The renaming below then
             // puts a file at link/file, a path that runs through the link, and that is what gets
             // refused.
             fs::create_symlink("sub", source / "link");
             Write(source / "folder" / "file", "planted");
             ArchiverSteps::Backup(source, archive);
             rename(archive, "folder/file", "link/file");
         },
         archiver::FailureCause::Unknown, operations::kOutsideLinkReason},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path archive = base_ / "hostile.cvn";
        c.build(base_ / "source", archive);
        // Also lets the last comparison notice an absolute entry that was written back to where it
        // came from: source would then exist again.
        fs::remove_all(base_ / "source");
        const auto listing = ArchiverSteps::List(archive);
        ASSERT_TRUE(listing);
        {
            // The block ends the transaction, so the comparisons after it see the state once its
            // work folder has been removed.
            RestoreTransaction transaction(Profiles());
            const auto run = ArchiverSteps::Extract(transaction.StagingFolder(), archive);
            EXPECT_EQ(archiver::CauseOf(run.exitCode, run.output), c.cause) << run.output;
            // A failed run with no expected reason has left nothing worth checking. A run that
            // passed is always checked, so an archive let through by mistake is noticed.
            if (run.exitCode == 0 || c.reason) {
                EXPECT_EQ(transaction.CheckStagedTree(*listing), c.reason);
            }
        }
        fs::remove(archive);
        EXPECT_EQ(Snapshot(profiles_), before);
        EXPECT_TRUE(fs::is_empty(victim));
        // Catches the work folder as well as anything that an entry may have written next to the
        // profiles folder.
        EXPECT_EQ(Names(base_), (std::vector<fs::path>{"firefox", "victim"}));
    }
}

// What 7-Zip itself would refuse to write, met by the check all the same.
TEST_F(RestoreTest, CheckRefusesOtherFileTypesAndLinksThatLeave) {
    Write(profiles_ / "prefs.js", "mine");
    // Kept by the profiles folder and not part of any staged tree. A staged link to "outside/../x"
    // looks as if it stayed inside, but once swapped in it runs through this link to /etc, and the
    // step up from there ends at the file system's root.
    fs::create_symlink("/etc", profiles_ / "outside");
    const struct {
        const char* name;
        std::function<void(const fs::path& staging)> stage;
        std::optional<std::u16string> reason;
    } cases[] = {
        {"a fifo", [](const fs::path& s) { ASSERT_EQ(::mkfifo((s / "fifo").c_str(), 0600), 0); },
         operations::kSpecialFileReason},
        {"harmless links",
         [](const fs::path& s) {
             // Links may climb as long as they stay inside: from folder a, "../a/./b/c" goes up to
             // the root and back down to a/b/c. A target that does not exist is no reason for
             // refusal either.
             Write(s / "a" / "b" / "c", "x");
             fs::create_symlink("127.0.0.1:+4242", s / "a" / "lock");
             fs::create_symlink("../a/./b/c", s / "a" / "up-and-down");
             fs::create_symlink("missing/target", s / "dangling");
         },
         std::nullopt},
        {"a link that climbs above the root",
         [](const fs::path& s) {
             fs::create_directories(s / "a");
             // From folder a the first step up reaches the root and the second leaves it, whatever
             // lies beside it.
             fs::create_symlink("../../firefox-other", s / "a" / "l");
         },
         operations::kOutsideLinkReason},
        {"a link that climbs out of another link",
         [](const fs::path& s) {
             // Read as text, "b/.." is the root itself. Followed, b already leads to the root and
             // the step up leaves it, so the check has to resolve links and not just count names.
             fs::create_symlink(".", s / "b");
             fs::create_symlink("b/..", s / "a");
         },
         operations::kOutsideLinkReason},
        {"a link that climbs out of a link the profiles folder keeps",
         [](const fs::path& s) { fs::create_symlink("outside/../x", s / "a"); },
         operations::kOutsideLinkReason},
        {"something written beside staging",
         [](const fs::path& s) { Write(s.parent_path() / "x", "stray"); },
         operations::kStrayWriteReason},
    };
    const Tree before = Snapshot(profiles_);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RestoreTransaction transaction(Profiles());
        const fs::path staging = transaction.StagingFolder();
        c.stage(staging);
        // The listing is made from the staged tree itself, so the two agree and the result depends
        // on the file types, the links and what lies beside staging.
        EXPECT_EQ(transaction.CheckStagedTree(ListingOf(staging)), c.reason);
        // A refused tree is never swapped in.
        if (c.reason) {
            // Swap throws before it touches anything, as the comparison with the tree taken at the
            // start confirms.
            EXPECT_THROW(transaction.Swap(), std::logic_error);
        }
    }
    // The harmless links were accepted but never swapped in, so the profiles folder must be
    // unchanged after that case too.
    EXPECT_EQ(Snapshot(profiles_), before);
    EXPECT_EQ(Names(base_), std::vector<fs::path>{"firefox"});
}

TEST_F(RestoreTest, FullDiskWhileExtractingChangesNothing) {
    const fs::path disk = base_ / "disk";
    Tmpfs tmpfs(disk, "size=1m");
    if (!tmpfs.Mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here";
    const fs::path source = base_ / "source";
    // 2 << 20 is 2,097,152 bytes, twice the size of the disk, so the extracted file cannot fit.
    // The fixed seed gives the same bytes in each run.
    std::string noise(2 << 20, '\0');
    std::mt19937 random(1);
    for (char& c : noise)
        c = static_cast<char>(random());
    Write(source / "abc.default" / "big.bin", noise);
    // Lies outside the small disk and so takes none of its space.
    ArchiverSteps::Backup(source, base_ / "backup.cvn");

    profiles_ = disk / "firefox";
    Write(profiles_ / "abc.default" / "prefs.js", "mine");
    const Tree before = Snapshot(profiles_);

    // The check before the run measures the profiles' own file system, also
    // for a profiles folder still to be made, and would refuse this backup.
    const auto listing = ArchiverSteps::List(base_ / "backup.cvn");
    ASSERT_TRUE(listing);
    // At most 1 << 20 = 1,048,576 bytes can be free here, and the backup needs 2,097,152 for its
    // one file.
    const std::uint64_t free = operations::FreeSpaceForRestore(Profiles());
    EXPECT_LE(free, 1u << 20);
    // Neither new nor firefox exists below disk, yet the answer must be that of the file system on
    // which they would be created.
    EXPECT_EQ(operations::FreeSpaceForRestore((disk / "new" / "firefox").u16string()), free);
    EXPECT_GT(operations::SpaceNeededFor(*listing), free);
    // The same kind of missing path outside the small disk reports more, so the figure does depend
    // on where the profiles folder lies.
    EXPECT_GT(operations::FreeSpaceForRestore((base_ / "new" / "firefox").u16string()), 1u << 20);

    // Without it, the extract run fills the disk.
    {
        // Goes straight to the extraction to see the disk run full. The destructor then has to
        // clear the half-written staging folder.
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
    // The files are tiny, so the 400 inodes run out long before the 4 MiB do.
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
    // Gives each round the same starting tree, since a round that succeeded has changed it.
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
        // Staging and check are done while there are still inodes, so what fails afterwards is the
        // swap and not the extraction.
        ASSERT_EQ(transaction.CheckStagedTree(*listing), std::nullopt);

        const fs::path filler = disk / "filler";
        fs::create_directories(filler);
        std::vector<fs::path> fill;
        // Has no upper bound of its own: it ends when open fails because the last inode is gone.
        for (int i = 0;; ++i) {
            const fs::path file = filler / std::to_string(i);
            const int handle = ::open(file.c_str(), O_CREAT | O_WRONLY, 0600);
            if (handle < 0)
                break;
            ::close(handle);
            fill.push_back(file);
        }
        // Each deleted file gives one inode back. With spare at 0 the swap gets none at all, with
        // 12 it can make twelve new folders or files.
        for (int i = 0; i < spare && !fill.empty(); ++i) {
            fs::remove(fill.back());
            fill.pop_back();
        }
        try {
            transaction.Swap();
            ++succeeded;
            // Cleared in both branches before comparing, as the disk must hold nothing but the
            // profiles folder in the end.
            fs::remove_all(filler);
            // What the backup does not hold stays, a log without its database too.
            Tree expected = Snapshot(source);
            // The log stays because this backup has no places.sqlite to go with it.
            for (const char* kept : {"b.default/mine", "a.default/places.sqlite-wal"})
                expected[kept] = before.at(kept);
            EXPECT_EQ(Snapshot(profiles_), expected);
        } catch (const platform::FileOpError& error) {
            ++failed;
            fs::remove_all(filler);
            // The swap must report the error that stopped it and not one met while undoing it. The
            // undoing has to succeed with no inode to spare.
            EXPECT_EQ(error.Code(), std::errc::no_space_on_device) << error.what();
            EXPECT_EQ(Snapshot(profiles_), before);
        }
        EXPECT_EQ(Names(disk), std::vector<fs::path>{"firefox"});
    }
    // At least three rounds must fail, or the swap was not stopped at different steps; at least
    // one must pass, or twelve inodes were too few to see its end.
    EXPECT_GT(failed, 2);
    EXPECT_GT(succeeded, 0);
}

TEST_F(RestoreTest, KilledSwapIsFinishedOrTakenBackAtTheNextStart) {
    // Enough entries that the swap takes a while to kill it inside.
    const fs::path source = base_ / "source";
    const fs::path old = base_ / "old";
    for (int profile = 0; profile < 3; ++profile) {
        const std::string folder = "p" + std::to_string(profile) + ".default";
        for (int i = 0; i < 300; ++i) {
            Write(source / folder / (std::to_string(i) + ".js"), "new " + std::to_string(i));
            // Every second file exists already, so in each profile 150 files replace an old one
            // and 150 are new. A kill can thus fall between moving an old file aside and placing
            // its successor.
            if (i % 2 == 0)
                Write(old / folder / (std::to_string(i) + ".js"), "old " + std::to_string(i));
        }
        Write(old / folder / "places.sqlite-wal", "stale");
        Write(source / folder / "places.sqlite", "new db");
    }
    Write(old / "profiles.ini", "old ini");
    Write(source / "profiles.ini", "new ini");
    fs::create_directories(source / "new.default" / "deep" / "er");
    fs::permissions(source / "new.default", fs::perms(0750));
    ArchiverSteps::Backup(source, base_ / "backup.cvn");
    const auto listing = ArchiverSteps::List(base_ / "backup.cvn");
    ASSERT_TRUE(listing);
    // Extracted once and then copied for each attempt, which is quicker than running the archiver
    // each time.
    const fs::path extracted = base_ / "extracted";
    ASSERT_EQ(ArchiverSteps::Extract(extracted.u16string(), base_ / "backup.cvn").exitCode, 0);

    const auto reset = [&] {
        fs::remove_all(profiles_);
        fs::copy(old, profiles_, fs::copy_options::recursive);
    };
    // Returns true when the check accepted the copied tree, as the check itself returns a reason
    // or nothing.
    const auto stage = [&](RestoreTransaction& transaction) {
        fs::copy(extracted, transaction.StagingFolder(), fs::copy_options::recursive);
        return !transaction.CheckStagedTree(*listing);
    };
    reset();
    const Tree before = Snapshot(profiles_);
    Tree after;
    std::chrono::steady_clock::duration swapTime;
    {
        // One undisturbed swap gives both the tree of a finished restore and the time it takes.
        // The block ends this transaction before the attempts start theirs.
        RestoreTransaction transaction(Profiles());
        ASSERT_TRUE(stage(transaction));
        const auto start = std::chrono::steady_clock::now();
        transaction.Swap();
        swapTime = std::chrono::steady_clock::now() - start;
        after = Snapshot(profiles_);
    }

    int finished = 0;
    // The delay is swapTime * attempt / 6: none for attempt 0, half the time for 3, the whole for
    // 6 and a sixth more for 7.
    constexpr int kTries = 8;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        SCOPED_TRACE(attempt);
        reset();
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            // The child leaves through _exit in every case, so it neither runs the remaining tests
            // nor deletes the folder that the parent still uses.
            try {
                RestoreTransaction transaction(Profiles());
                if (!stage(transaction))
                    ::_exit(2);
                // Sent after staging and right before the swap, so the parent's delay is counted
                // from the start of the swap and not from the copying.
                [[maybe_unused]] const ssize_t sent = ::write(ready[1], "s", 1);
                transaction.Swap();
            } catch (...) {
                ::_exit(3);
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        char signal = 0;
        // Blocks until the child is ready. The parent has closed its own writing end, so a child
        // that failed early gives 0 bytes here instead of a wait without end.
        ASSERT_EQ(::read(ready[0], &signal, 1), 1);
        ::close(ready[0]);
        // From the swap's start to just past its end.
        std::this_thread::sleep_for(swapTime * attempt / (kTries - 2));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);

        // Called once the child has been waited for, so nothing changes the folders any more while
        // the recovery works on them.
        const RecoveryOutcome outcome = operations::RecoverUnfinishedRestore(Profiles());
        const Tree now = Snapshot(profiles_);
        EXPECT_TRUE(now == before || now == after) << "a mixed profiles folder";
        if (outcome == RecoveryOutcome::Finished)
            ++finished;
        // None: the child was done, or killed as the last of its work folder went.
        if (outcome != RecoveryOutcome::None) {
            // The outcome has to agree with the tree: Finished goes with the new profiles and
            // RolledBack with the old ones.
            EXPECT_EQ(now == after, outcome == RecoveryOutcome::Finished);
        }
        EXPECT_FALSE(fs::exists(WorkFolder()));
    }
    // If all kills came too early or too late, the comparisons above would pass without having
    // tried an interrupted swap.
    EXPECT_GT(finished, 0) << "no kill fell inside the swap";
}

TEST_F(RestoreTest, RecoveryRemovesALeftoverStagingAndLeavesARunningRestoreAlone) {
    Write(profiles_ / "prefs.js", "mine");
    const Tree before = Snapshot(profiles_);
    EXPECT_EQ(operations::RecoverUnfinishedRestore(Profiles()), RecoveryOutcome::None);

    {
        RestoreTransaction running(Profiles());
        Write(fs::path(running.StagingFolder()) / "prefs.js", "staged");
        // The transaction is alive in this very process. Its work folder has no journal yet and
        // looks like a leftover, but must not be taken for one.
        EXPECT_EQ(operations::RecoverUnfinishedRestore(Profiles()), RecoveryOutcome::None);
        EXPECT_TRUE(fs::exists(fs::path(running.StagingFolder()) / "prefs.js"));
        // While the first transaction lives, a second one for the same profiles folder is refused
        // in its constructor, before it can touch the first one's staging folder.
        EXPECT_THROW(RestoreTransaction second(Profiles()), platform::FileOpError);
    }

    // Killed while extracting: a work folder without a journal.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // SIGKILL lets no destructor run, so the work folder stays behind as after a crash.
        RestoreTransaction killed(Profiles());
        Write(fs::path(killed.StagingFolder()) / "prefs.js", "staged");
        ::kill(::getpid(), SIGKILL);
    }
    ::waitpid(child, nullptr, 0);
    ASSERT_TRUE(fs::exists(WorkFolder()));
    // Clearing away such a folder is reported as RolledBack although no profile file had been
    // moved; None is kept for when there was nothing to do or a restore is still running.
    EXPECT_EQ(operations::RecoverUnfinishedRestore(Profiles()), RecoveryOutcome::RolledBack);
    EXPECT_FALSE(fs::exists(WorkFolder()));
    EXPECT_EQ(Snapshot(profiles_), before);
}

#endif

} // namespace
