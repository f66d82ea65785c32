// The check of the staged tree before the swap: hostile archives made by
// the real 7z, and what 7-Zip itself would refuse to write, staged by hand.
// A refused tree changes nothing, in the profiles folder or beside it.

#include "RestoreFixture.h"
#include "flows/Texts.h"
#include "restore/RestoreTransaction.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace fs = std::filesystem;
using restore::RestoreTransaction;

namespace {

using namespace restore_test;

// Each case runs the same path: build an archive, list it, extract it into a transaction's staging
// folder, then compare both the extractor's verdict and CheckStagedTree's with the expected ones.
// The profiles folder, the victim folder and base_ are compared after each case, so a stray write
// is pinned to the case that made it.
TEST_F(RestoreTest, HostileArchivesAreRefusedAndChangeNothing) {
    const fs::path victim = base_ / "victim";
    fs::create_directories(victim);
    Write(profiles_ / "abc.default" / "prefs.js", "mine");
    Write(profiles_ / "profiles.ini", "mine");
    const Tree before = Snapshot(profiles_);

    // Renames an entry inside a finished archive, which gives it a name that no file under the
    // source folder could have. The lambda returns nothing because ASSERT_EQ needs a void
    // function.
    const auto rename = [](const fs::path& archive, const std::string& from,
                           const std::string& to) {
        const auto result =
            testing_archiver::RunArchiver({"rn", "-t7z", "--", archive.string(), from, to});
        ASSERT_EQ(result.exitCode, 0) << result.output;
    };
    const struct {
        const char* name;
        std::function<void(const fs::path& source, const fs::path& archive)> build;
        archiver::FailureCause cause; // of the extract run; Unknown when it passes
        // What CheckStagedTree must answer; nullopt when the extract run itself has to fail.
        std::optional<restore::StagedTreeFault> reason;
    } cases[] = {
        {"entry climbing out",
         [&](const fs::path& source, const fs::path& archive) {
             Write(source / "x", "planted");
             ArchiverSteps::Backup(source, archive);
             // Extraction is expected to pass here, so the refusal has to come from the check.
             rename(archive, "x", "../../x");
         },
         archiver::FailureCause::Unknown, restore::StagedTreeFault::UnsafeName},
        {"absolute entry",
         [&](const fs::path& source, const fs::path& archive) {
             Write(source / "x", "planted");
             // -spf stores the full path, so the entry's name starts at the filesystem root.
             const auto result = testing_archiver::RunArchiver(
                 {"a", "-t7z", "-spf", "--", archive.string(), (source / "x").string()});
             ASSERT_EQ(result.exitCode, 0) << result.output;
         },
         archiver::FailureCause::Unknown, restore::StagedTreeFault::UnsafeName},
        {"absolute link",
         [&](const fs::path& source, const fs::path& archive) {
             fs::create_directories(source);
             // The target really exists, so anything written through the link would show up in the
             // victim folder.
             fs::create_symlink(victim, source / "link");
             ArchiverSteps::Backup(source, archive);
         },
         archiver::FailureCause::Unknown, restore::StagedTreeFault::OutsideLink},
        {"climbing link",
         [&](const fs::path& source, const fs::path& archive) {
             fs::create_directories(source / "abc.default");
             // Read from abc.default, the first .. reaches the root of the tree and the second
             // leaves it.
             fs::create_symlink("../../victim", source / "abc.default" / "link");
             ArchiverSteps::Backup(source, archive);
         },
         archiver::FailureCause::UnsafeLink, std::nullopt},
        {"file through a link",
         [&](const fs::path& source, const fs::path& archive) {
             // The link stays inside the tree and would be harmless alone; what is refused is an
             // entry whose path runs through it.
             fs::create_directories(source / "sub");
             fs::create_symlink("sub", source / "link");
             Write(source / "folder" / "file", "planted");
             ArchiverSteps::Backup(source, archive);
             rename(archive, "folder/file", "link/file");
         },
         archiver::FailureCause::Unknown, restore::StagedTreeFault::OutsideLink},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path archive = base_ / "hostile.cvn";
        c.build(base_ / "source", archive);
        // Must go before the comparison of base_ below, and gives the next case an empty start.
        fs::remove_all(base_ / "source");
        const auto listing = ArchiverSteps::List(archive);
        ASSERT_TRUE(listing);
        {
            // The inner block ends the transaction before the folders are compared, since nothing
            // of it may remain in base_.
            RestoreTransaction transaction(Profiles());
            const auto run = ArchiverSteps::Extract(transaction.StagingFolder(), archive);
            EXPECT_EQ(archiver::CauseOf(run.exitCode, run.output), c.cause) << run.output;
            // Skipped only when extraction failed and no fault is expected, as for the climbing
            // link.
            if (run.exitCode == 0 || c.reason) {
                EXPECT_EQ(transaction.CheckStagedTree(*listing), c.reason);
            }
        }
        fs::remove(archive);
        EXPECT_EQ(Snapshot(profiles_), before);
        EXPECT_TRUE(fs::is_empty(victim));
        EXPECT_EQ(Names(base_), (std::vector<fs::path>{"firefox", "victim"}));
    }
}

// What 7-Zip itself would refuse to write, met by the check all the same.
TEST_F(RestoreTest, CheckRefusesOtherFileTypesAndLinksThatLeave) {
    Write(profiles_ / "prefs.js", "mine");
    // Lives in the profiles folder and not in staging; the case with outside/../x depends on it,
    // as that path would lead through /etc to /x.
    fs::create_symlink("/etc", profiles_ / "outside");
    const struct {
        const char* name;
        std::function<void(const fs::path& staging)> stage;
        std::optional<restore::StagedTreeFault> reason;
    } cases[] = {
        {"a fifo", [](const fs::path& s) { ASSERT_EQ(::mkfifo((s / "fifo").c_str(), 0600), 0); },
         restore::StagedTreeFault::SpecialFile},
        {"harmless links",
         [](const fs::path& s) {
             Write(s / "a" / "b" / "c", "x");
             // The target reads as a plain name within a, so it stays inside though nothing exists
             // there.
             fs::create_symlink("127.0.0.1:+4242", s / "a" / "lock");
             // From a, this goes up to the root and down again to a/b/c, never above the root.
             fs::create_symlink("../a/./b/c", s / "a" / "up-and-down");
             fs::create_symlink("missing/target", s / "dangling");
         },
         std::nullopt},
        {"a link that climbs above the root",
         [](const fs::path& s) {
             fs::create_directories(s / "a");
             // The second .. leaves the root. The name begins like the firefox folder's, so
             // comparing paths as text prefixes would not be enough.
             fs::create_symlink("../../firefox-other", s / "a" / "l");
         },
         restore::StagedTreeFault::OutsideLink},
        {"a link that climbs out of another link",
         [](const fs::path& s) {
             // As text, b/.. cancels out to the root; followed, b is the root itself and .. steps
             // above it.
             fs::create_symlink(".", s / "b");
             fs::create_symlink("b/..", s / "a");
         },
         restore::StagedTreeFault::OutsideLink},
        {"a link that climbs out of a link the profiles folder keeps",
         [](const fs::path& s) { fs::create_symlink("outside/../x", s / "a"); },
         restore::StagedTreeFault::OutsideLink},
        {"something written beside staging",
         [](const fs::path& s) { Write(s.parent_path() / "x", "stray"); },
         restore::StagedTreeFault::StrayWrite},
    };
    const Tree before = Snapshot(profiles_);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RestoreTransaction transaction(Profiles());
        const fs::path staging = transaction.StagingFolder();
        c.stage(staging);
        // The listing is made from the staging folder itself, so the cases turn on file types,
        // links and stray writes rather than on a mismatch with an archive.
        EXPECT_EQ(transaction.CheckStagedTree(ListingOf(staging)), c.reason);
        // A refused tree is never swapped in.
        if (c.reason) {
            // Swap is tried for refused trees only; the harmless one is never swapped in, which
            // keeps the comparison after the loop valid.
            EXPECT_THROW(transaction.Swap(), std::logic_error);
        }
    }
    EXPECT_EQ(Snapshot(profiles_), before);
    EXPECT_EQ(Names(base_), std::vector<fs::path>{"firefox"});
}

} // namespace
