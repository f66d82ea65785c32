// A folder inside a profile that another user owns (what a Firefox run once
// as root leaves), met by a restore run as a user who is not root: the swap
// refuses before its first change and names the folder and its owner, and
// taking back moves every entry back even where a mode cannot be given back,
// and a recovery at start says so once instead of at every start.

#include "FakeForm.h"
#include "RestoreFixture.h"
#include "Unprivileged.h"
#include "flows/FormFlows.h"
#include "flows/Texts.h"
#include "platform/FileOps.h"
#include "platform/Utf8.h"
#include "restore/RestoreJournal.h"
#include "restore/RestoreSwap.h"
#include "restore/RestoreTransaction.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using restore::RestoreTransaction;

namespace {

using namespace restore_test;

class ForeignFolder : public RestoreTest {
protected:
    // Everything the user's, then the folder root's.
    void GiveAwayBut(const fs::path& rootsFolder) const {
        for (const auto& entry : fs::recursive_directory_iterator(base_))
            ASSERT_EQ(
                ::lchown(entry.path().c_str(), kit::kUnprivilegedUser, kit::kUnprivilegedUser), 0);
        ASSERT_EQ(::chown(base_.c_str(), kit::kUnprivilegedUser, kit::kUnprivilegedUser), 0);
        ASSERT_EQ(::chown(rootsFolder.c_str(), 0, 0), 0);
        kit::OpenToEveryone(base_);
    }
    // A restore swapped in as the user, the backup staged by `stage`: the
    // folder and owner that stopped it, or what became of it.
    std::optional<std::string>
    SwapAsTheUser(const std::function<void(const fs::path&)>& stage) const {
        return kit::RunUnprivileged([&](const auto& say) {
            RestoreTransaction transaction(Profiles());
            const fs::path staging = transaction.StagingFolder();
            stage(staging);
            if (transaction.CheckStagedTree(ListingOf(staging)))
                return say("refused by the check");
            try {
                transaction.Swap();
                say("swapped");
            } catch (const restore::ForeignFolderError& error) {
                say(fs::path(error.Folder()).string() + " of " + fs::path(error.Owner()).string());
            }
        });
    }
};

TEST_F(ForeignFolder, TheSwapRefusesBeforeItsFirstChangeNamingFolderAndOwner) {
    Write(profiles_ / "a.default" / "prefs.js", "old prefs");
    Write(profiles_ / "a.default" / "storage" / "x", "old x");
    const fs::path storage = profiles_ / "a.default" / "storage";
    GiveAwayBut(storage);
    fs::permissions(storage, fs::perms(0755));
    const Tree before = Snapshot(profiles_);

    const std::optional<std::string> said = SwapAsTheUser([](const fs::path& staging) {
        Write(staging / "a.default" / "prefs.js", "new prefs");
        Write(staging / "a.default" / "storage" / "x", "new x");
        fs::permissions(staging / "a.default" / "storage", fs::perms(0700));
    });
    ASSERT_TRUE(said);
    EXPECT_EQ(*said, storage.string() + " of root");
    EXPECT_EQ(Snapshot(profiles_), before);
    EXPECT_FALSE(fs::exists(WorkFolder()));
}

// A folder the backup replaces with a file goes to undo whole, to be
// emptied once the swap is done: one of root's below it would strand it.
TEST_F(ForeignFolder, AFolderOfRootsBelowAReplacedFolderIsRefusedToo) {
    Write(profiles_ / "a.default" / "storage" / "sub" / "x", "old x");
    const fs::path sub = profiles_ / "a.default" / "storage" / "sub";
    GiveAwayBut(sub);
    const Tree before = Snapshot(profiles_);

    const std::optional<std::string> said = SwapAsTheUser(
        [](const fs::path& staging) { Write(staging / "a.default" / "storage", "now a file"); });
    ASSERT_TRUE(said);
    EXPECT_EQ(*said, sub.string() + " of root");
    EXPECT_EQ(Snapshot(profiles_), before);
    EXPECT_FALSE(fs::exists(WorkFolder()));
}

TEST_F(ForeignFolder, TakingBackMovesEveryEntryBackBeforeModes) {
    using namespace restore;
    const WorkPaths paths = WorkPathsOf(profiles_);
    // Swapped in, in a folder everyone may write to but only root may
    // change the mode of; its old mode is to come back.
    Write(profiles_ / "shared" / "prefs.js", "new prefs");
    Write(paths.undo / "shared" / "prefs.js", "old prefs");
    fs::create_directories(paths.staging / "shared");
    GiveAwayBut(profiles_ / "shared");
    fs::permissions(profiles_ / "shared", fs::perms(0777));
    const Plan plan{false,
                    {{StepKind::Aside, fs::path("shared") / "prefs.js"},
                     {StepKind::Place, fs::path("shared") / "prefs.js"},
                     {StepKind::Mode, "shared", fs::perms(0775), fs::perms(0777)}},
                    {}};

    const std::optional<std::string> said = kit::RunUnprivileged([&](const auto& say) {
        const std::optional<platform::FileOpError> refused = TakeBack(paths, plan);
        say(!refused                                                ? "taken back"
            : refused->Code() == std::errc::operation_not_permitted ? "mode refused"
                                                                    : refused->what());
    });
    ASSERT_TRUE(said);
    EXPECT_EQ(*said, "mode refused");
    std::ifstream back(profiles_ / "shared" / "prefs.js");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(back), {}), "old prefs");
    EXPECT_FALSE(fs::exists(paths.undo / "shared" / "prefs.js"));
    EXPECT_TRUE(fs::exists(paths.staging / "shared" / "prefs.js"));
}

TEST_F(ForeignFolder, ARecoveryThatCannotGiveBackAModeEndsAndSaysSoOnce) {
    using namespace restore;
    const WorkPaths paths = WorkPathsOf(profiles_);
    // A swap killed half-way, and the folder given to root since (a Firefox
    // run once with sudo); the journal says to take it back.
    Write(profiles_ / "shared" / "prefs.js", "new prefs");
    Write(paths.undo / "shared" / "prefs.js", "old prefs");
    fs::create_directories(paths.staging / "shared");
    const Plan plan{false,
                    {{StepKind::Aside, fs::path("shared") / "prefs.js"},
                     {StepKind::Place, fs::path("shared") / "prefs.js"},
                     {StepKind::Mode, "shared", fs::perms(0775), fs::perms(0777)}},
                    {}};
    WriteJournal(paths.journal, plan);
    MarkJournal(paths.journal, Marker::TakeBack);
    GiveAwayBut(profiles_ / "shared");
    fs::permissions(profiles_ / "shared", fs::perms(0777));

    const std::optional<std::string> said = kit::RunUnprivileged([&](const auto& say) {
        for (int start = 1; start <= 2; ++start) {
            const restore::Recovery recovery = restore::RecoverUnfinishedRestore(Profiles());
            say(std::to_string(static_cast<int>(recovery.outcome)) +
                (recovery.modeKept ? " mode kept;" : ";"));
        }
    });
    ASSERT_TRUE(said);
    using restore::RecoveryOutcome;
    EXPECT_EQ(*said, std::to_string(static_cast<int>(RecoveryOutcome::TakenBack)) + " mode kept;" +
                         std::to_string(static_cast<int>(RecoveryOutcome::None)) + ";");
    std::ifstream back(profiles_ / "shared" / "prefs.js");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(back), {}), "old prefs");
    EXPECT_FALSE(fs::exists(WorkFolder()));
}

// A work folder that cannot be removed (one of root's left in it, by a
// restore run with sudo and killed while extracting) is ended once, named
// in the start's box, and then blocks nothing: the next start tries again
// quietly, a backup goes ahead, and so does a restore, whose own box names
// what is still left.
TEST_F(ForeignFolder, AWorkFolderThatCannotBeRemovedBlocksNeitherAStartNorARestore) {
    using namespace restore;
    const WorkPaths paths = WorkPathsOf(profiles_);
    Write(profiles_ / "a.default" / "prefs.js", "old prefs");
    Write(paths.staging / "stuck" / "x", "root's");
    GiveAwayBut(paths.staging / "stuck");
    ASSERT_EQ(::chown((paths.staging / "stuck" / "x").c_str(), 0, 0), 0);

    const std::optional<std::string> said = kit::RunUnprivileged([&](const auto& say) {
        const auto start = [&] {
            kit::FakeForm form;
            flows::FinishInterruptedRestore(form, Profiles());
            for (const std::u16string& text : form.BoxTexts())
                say(platform::EncodeUtf8(text));
            say(";");
        };
        start();
        start();
        say(restore::RestoreUnfinishedIn(Profiles()) ? "blocks a backup;" : "");
        try {
            RestoreTransaction transaction(Profiles());
            const fs::path staging = transaction.StagingFolder();
            Write(staging / "a.default" / "prefs.js", "new prefs");
            if (transaction.CheckStagedTree(ListingOf(staging)))
                return say("refused by the check");
            transaction.Swap();
            say(transaction.WorkLeft() ? "swapped, left;" : "swapped;");
        } catch (const platform::FileOpError& error) {
            return say(error.what());
        }
        start();
    });
    ASSERT_TRUE(said);
    namespace texts = flows::texts;
    EXPECT_EQ(*said, platform::EncodeUtf8(
                         std::u16string(texts::kRestoreTakenBackAtStart) + u"\n" +
                         texts::RestoreWorkLeft(WorkFolder().u16string(), u"staging (2 entries)")) +
                         ";;swapped;;");
    std::ifstream now(profiles_ / "a.default" / "prefs.js");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(now), {}), "new prefs");
    // The old folder was moved aside whole; only what cannot go stays there.
    EXPECT_FALSE(fs::exists(WorkFolder()));
    fs::path aside = WorkFolder();
    aside += ".left";
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(aside))
        left.push_back(fs::relative(entry.path(), aside).generic_string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left,
              (std::vector<std::string>{"1", "1/staging", "1/staging/stuck", "1/staging/stuck/x"}));
}

} // namespace
