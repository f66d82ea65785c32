// Every step of a swap failed in turn, through the failure point that each
// change to the disk passes: for N from 1 until the swap no longer reaches
// it, an error at the Nth change (a full disk, a refused permission, an I/O
// error) and the process ended at the Nth change, followed by the recovery
// of the next start. Afterwards the profiles folder is exactly as it was or
// exactly the backup's, never a mix, and the recovery's outcome says which.
// The process is ended in a death test's child, which Windows runs too.

#include "FakeForm.h"
#include "RestoreFixture.h"
#include "flows/FormFlows.h"
#include "platform/FailurePoint.h"
#include "platform/FileOps.h"
#include "restore/RestoreTransaction.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace restore {

// For readable failures.
void PrintTo(RecoveryOutcome outcome, std::ostream* out) {
    *out << (outcome == RecoveryOutcome::None       ? "None"
             : outcome == RecoveryOutcome::Finished ? "Finished"
                                                    : "TakenBack");
}

} // namespace restore

namespace fs = std::filesystem;
using platform::FailurePoint;
using restore::RecoveryOutcome;
using restore::RestoreTransaction;

namespace {

using namespace restore_test;

// More than any swap of these trees takes: a loop that would not end.
constexpr std::uint64_t kMostSteps = 500;

// A death test's child on Windows is the test program started again, and
// runs the test from its beginning. These tell it the folder to work in,
// and the swap to end, which it then goes straight to.
constexpr char kFolderVariable[] = "CORVANE_SWAP_STEPS_FOLDER";
constexpr char kChildVariable[] = "CORVANE_SWAP_STEPS_CHILD"; // "STEP FAILING"

void SetVariable(const char* name, const std::string& value) {
#ifdef _WIN32
    _putenv_s(name, value.c_str());
#else
    if (value.empty())
        ::unsetenv(name);
    else
        ::setenv(name, value.c_str(), 1);
#endif
}

// The profiles folder before the restore. A profile in it is merged with
// the backup's: a file replaced, a stale log set aside, a file of its own
// kept, a folder replaced by a file and a file by a folder. Another holds
// nothing the backup lacks, and is replaced whole.
void WriteOldTree(const fs::path& profiles) {
    Write(profiles / "profiles.ini", "old ini");
    Write(profiles / "a.default" / "prefs.js", "old prefs");
    Write(profiles / "a.default" / "places.sqlite", "old db");
    Write(profiles / "a.default" / "places.sqlite-wal", "stale log");
    Write(profiles / "a.default" / "mine.js", "not in the backup");
    Write(profiles / "a.default" / "storage" / "x", "a folder that a file replaces");
    Write(profiles / "a.default" / "cache", "a file that a folder replaces");
    Write(profiles / "b.default" / "times.json", "old times");
    Write(profiles / "b.default" / "sub" / "z", "old z");
#ifndef _WIN32
    fs::permissions(profiles / "b.default" / "sub", fs::perms(0700));
    fs::create_symlink("127.0.0.1:+1", profiles / "a.default" / "lock");
    fs::permissions(profiles / "a.default", fs::perms(0700));
#endif
}

// The backup's tree, as it is staged: a new profile with a folder in it,
// and modes that differ from the old ones.
void WriteNewTree(const fs::path& root) {
    Write(root / "profiles.ini", "new ini");
    Write(root / "a.default" / "prefs.js", "new prefs");
    Write(root / "a.default" / "places.sqlite", "new db");
    Write(root / "a.default" / "storage", "now a file");
    Write(root / "a.default" / "cache" / "y", "now a folder");
    Write(root / "new.default" / "sub" / "times.json", "a new profile");
    Write(root / "b.default" / "times.json", "new times");
    Write(root / "b.default" / "sub" / "z", "new z");
    Write(root / "b.default" / "extra.json", "new");
#ifndef _WIN32
    fs::permissions(root / "b.default" / "sub", fs::perms(0750));
    fs::create_symlink("127.0.0.1:+2", root / "a.default" / "lock");
    fs::permissions(root / "a.default", fs::perms(0750));
    fs::permissions(root / "new.default", fs::perms(0750));
#endif
}

struct Scenario {
    const char* name;
    bool profilesExist; // otherwise the profiles folder and its parents are made
};

// The paths at which the trees differ, one a line.
std::string Differing(const Tree& expected, const Tree& actual) {
    std::string lines;
    for (const auto& [path, entry] : expected) {
        const auto found = actual.find(path);
        if (found == actual.end() || found->second != entry)
            lines += "  " + path.string() + '\n';
    }
    for (const auto& [path, entry] : actual)
        if (!expected.contains(path))
            lines += "  + " + path.string() + '\n';
    return lines;
}

void PrintTo(const Scenario& scenario, std::ostream* out) {
    *out << scenario.name;
}

class SwapSteps : public RestoreTest, public testing::WithParamInterface<Scenario> {
protected:
    void SetUp() override {
        if (const char* inherited = std::getenv(kFolderVariable)) {
            base_ = inherited;
        } else {
            RestoreTest::SetUp();
            SetVariable(kFolderVariable, base_.string());
        }
        profiles_ =
            GetParam().profilesExist ? base_ / "firefox" : base_ / "home" / ".mozilla" / "firefox";
        if (const char* child = std::getenv(kChildVariable)) {
            std::uint64_t step = 0;
            std::uint64_t failing = 0;
            std::istringstream(child) >> step >> failing;
            SwapEndingAt(step, failing);
        }
        const fs::path expected = base_ / "expected";
        fs::remove_all(expected);
        if (GetParam().profilesExist)
            WriteOldTree(expected);
        before_ = Snapshot(expected);
        fs::remove_all(expected);
        WriteNewTree(expected);
        // What the backup does not hold stays, but for a stale log.
        if (GetParam().profilesExist)
            Write(expected / "a.default" / "mine.js", "not in the backup");
        after_ = Snapshot(expected);
        fs::remove_all(expected);
    }
    void TearDown() override {
        FailurePoint::Clear();
        SetVariable(kFolderVariable, "");
        RestoreTest::TearDown();
    }

    // The old tree, and nothing beside it.
    void Reset() const {
        fs::remove_all(base_ / "home");
        fs::remove_all(WorkFolder());
        fs::remove_all(profiles_);
        if (GetParam().profilesExist)
            WriteOldTree(profiles_);
    }
    // What is left beside the profiles folder when nothing is.
    std::vector<fs::path> Alone() const {
        return GetParam().profilesExist ? std::vector<fs::path>{"firefox"}
                                        : std::vector<fs::path>{};
    }

    // The backup's tree staged and checked.
    static void Stage(RestoreTransaction& transaction) {
        const fs::path staging = transaction.StagingFolder();
        WriteNewTree(staging);
        if (transaction.CheckStagedTree(ListingOf(staging)))
            ADD_FAILURE() << "the staged tree was refused";
    }

    // In a process of its own: the swap, which should not come to its end.
    void SwapEndingAt(std::uint64_t step, std::uint64_t failing = 0) const {
        RestoreTransaction transaction(Profiles());
        Stage(transaction);
        FailurePoint::FailAt(failing, std::make_error_code(std::errc::io_error));
        FailurePoint::EndProcessAt(step);
        try {
            transaction.Swap();
        } catch (...) {
            std::_Exit(2);
        }
        std::_Exit(0);
    }

    // The changes a whole swap makes; the swap is left done.
    std::uint64_t CountSteps() const {
        Reset();
        RestoreTransaction transaction(Profiles());
        Stage(transaction);
        FailurePoint::Count();
        transaction.Swap();
        const std::uint64_t steps = FailurePoint::Changes();
        FailurePoint::Clear();
        EXPECT_EQ(Snapshot(profiles_), after_);
        return steps;
    }

    // The swap ended at the step in a process of its own, then the next
    // start's recovery: exactly one of the trees, as the outcome says.
    void KilledAt(std::uint64_t step, std::uint64_t failing = 0) const {
        Reset();
        SetVariable(kChildVariable, std::to_string(step) + " " + std::to_string(failing));
        EXPECT_EXIT(SwapEndingAt(step, failing), testing::ExitedWithCode(FailurePoint::kExitCode),
                    "");
        SetVariable(kChildVariable, "");
    }

    RecoveryOutcome EndedAt(std::uint64_t step, std::uint64_t failing = 0) const {
        KilledAt(step, failing);
        const RecoveryOutcome outcome = restore::RecoverUnfinishedRestore(Profiles()).outcome;
        const Tree tree = Snapshot(profiles_);
        EXPECT_FALSE(fs::exists(WorkFolder()));
        if (tree == before_) {
            EXPECT_NE(outcome, RecoveryOutcome::Finished);
        } else if (tree == after_) {
            EXPECT_NE(outcome, RecoveryOutcome::TakenBack);
        } else {
            ADD_FAILURE() << "a mixed profiles folder; not as before:\n"
                          << Differing(before_, tree) << "not as after:\n"
                          << Differing(after_, tree);
        }
        return outcome;
    }

    Tree before_;
    Tree after_;
};

TEST_P(SwapSteps, AnErrorAtAnyStepTakesItAllBack) {
    // Nothing in the swap depends on which error it meets: the kinds take
    // turns, so that each step meets one and each kind many steps.
    const std::errc errors[] = {std::errc::no_space_on_device, std::errc::permission_denied,
                                std::errc::io_error};
    bool reached = true;
    std::uint64_t step = 0;
    while (reached) {
        ++step;
        ASSERT_LT(step, kMostSteps);
        const std::error_code error = std::make_error_code(errors[step % std::size(errors)]);
        SCOPED_TRACE("step " + std::to_string(step) + ", " + error.message());
        Reset();
        std::optional<RestoreTransaction> transaction(std::in_place, Profiles());
        Stage(*transaction);
        FailurePoint::FailAt(step, error);
        std::optional<std::error_code> thrown;
        try {
            transaction->Swap();
        } catch (const platform::FileOpError& failure) {
            thrown = failure.Code();
        }
        reached = FailurePoint::Failed();
        FailurePoint::Clear();
        transaction.reset();

        if (thrown) {
            // Told as it happened, so that the box names the cause.
            EXPECT_EQ(*thrown, error);
            EXPECT_EQ(Snapshot(profiles_), before_);
            EXPECT_EQ(Names(base_), Alone());
            continue;
        }
        // Once the swap is marked done it stands. A work folder that then
        // failed to go is ended by the next start.
        EXPECT_EQ(Snapshot(profiles_), after_);
        if (fs::exists(WorkFolder())) {
            EXPECT_TRUE(reached);
            EXPECT_NE(restore::RecoverUnfinishedRestore(Profiles()).outcome,
                      RecoveryOutcome::TakenBack);
            EXPECT_EQ(Snapshot(profiles_), after_);
        }
        EXPECT_FALSE(fs::exists(WorkFolder()));
    }
    EXPECT_GT(step, 10u) << "too few steps to have failed each kind";
}

TEST_P(SwapSteps, AProcessEndedAtAnyStepIsFinishedOrTakenBackAtTheNextStart) {
    // Counted here first: a death test tells only how its child ended.
    const std::uint64_t steps = CountSteps();
    ASSERT_LT(steps, kMostSteps);
    // Taken back while the journal is not whole, finished once it is, and
    // nothing to tell once the swap's work folder has lost its journal.
    std::vector<RecoveryOutcome> outcomes;
    for (std::uint64_t step = 1; step <= steps; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        outcomes.push_back(EndedAt(step));
        if (step == 1) {
            EXPECT_EQ(outcomes.back(), RecoveryOutcome::TakenBack);
            continue;
        }
        const RecoveryOutcome last = outcomes[outcomes.size() - 2];
        if (last == RecoveryOutcome::Finished) {
            EXPECT_NE(outcomes.back(), RecoveryOutcome::TakenBack);
        }
        if (last == RecoveryOutcome::None) {
            EXPECT_EQ(outcomes.back(), RecoveryOutcome::None);
        }
    }
    EXPECT_NE(std::count(outcomes.begin(), outcomes.end(), RecoveryOutcome::Finished), 0);
}

TEST_P(SwapSteps, AProcessEndedWhileTakingBackIsEndedAtTheNextStart) {
    // An error at the last step before the swap is done takes every step
    // back: the longest taking back there is.
    std::uint64_t failing = CountSteps() + 1;
    std::uint64_t takingBack = 0;
    while (takingBack == 0 && --failing > 0) {
        Reset();
        RestoreTransaction transaction(Profiles());
        Stage(transaction);
        FailurePoint::FailAt(failing, std::make_error_code(std::errc::io_error));
        try {
            transaction.Swap();
        } catch (const platform::FileOpError&) {
            takingBack = FailurePoint::Changes() - failing;
        }
        FailurePoint::Clear();
    }
    ASSERT_GT(takingBack, 0u);

    for (std::uint64_t step = 1; step <= takingBack; ++step) {
        SCOPED_TRACE("step " + std::to_string(step) + " of taking back");
        EndedAt(failing + step, failing);
    }
}

TEST_P(SwapSteps, WhenTakingBackFailsTooTheNextStartEndsIt) {
    // A device that fails from one step on: the swap and its taking back.
    bool anyHalfDone = false;
    bool reached = true;
    std::uint64_t step = 0;
    while (reached) {
        ++step;
        ASSERT_LT(step, kMostSteps);
        SCOPED_TRACE("step " + std::to_string(step));
        Reset();
        std::optional<RestoreTransaction> transaction(std::in_place, Profiles());
        Stage(*transaction);
        FailurePoint::FailFrom(step, std::make_error_code(std::errc::io_error));
        bool halfDone = false;
        try {
            transaction->Swap();
        } catch (const restore::SwapNotTakenBackError& failure) {
            halfDone = true;
            EXPECT_EQ(failure.Code(), std::errc::io_error); // the swap's own cause
        } catch (const platform::FileOpError& failure) {
            EXPECT_EQ(failure.Code(), std::errc::io_error);
            EXPECT_EQ(Snapshot(profiles_), before_);
        }
        reached = FailurePoint::Failed();
        FailurePoint::Clear();
        transaction.reset();
        if (!halfDone)
            continue;
        anyHalfDone = true;
        EXPECT_TRUE(fs::exists(WorkFolder()));
        const RecoveryOutcome outcome = restore::RecoverUnfinishedRestore(Profiles()).outcome;
        const Tree tree = Snapshot(profiles_);
        EXPECT_TRUE(tree == before_ ? outcome == RecoveryOutcome::TakenBack
                                    : tree == after_ && outcome == RecoveryOutcome::Finished);
        EXPECT_FALSE(fs::exists(WorkFolder()));
    }
    EXPECT_TRUE(anyHalfDone);
}

TEST_P(SwapSteps, ADamagedJournalNeverCostsTheUserAnEntry) {
    const std::uint64_t steps = CountSteps();
    ASSERT_LT(steps, kMostSteps);
    // What a power cut or a failing disk can leave of the journal.
    const auto overwrite = [](const fs::path& journal, const std::string& text) {
        std::ofstream(journal, std::ios::binary | std::ios::trunc) << text;
    };
    const auto text = [](const fs::path& journal) {
        std::ifstream in(journal, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const struct {
        const char* name;
        std::function<void(const fs::path&)> damage;
    } damages[] = {
        {"zero-filled",
         [&](const fs::path& journal) {
             overwrite(journal, std::string(text(journal).size(), '\0'));
         }},
        {"half",
         [&](const fs::path& journal) {
             overwrite(journal, text(journal).substr(0, text(journal).size() / 2));
         }},
        {"empty", [&](const fs::path& journal) { overwrite(journal, ""); }},
        {"missing", [](const fs::path& journal) { fs::remove(journal); }},
        {"one bad line",
         [&](const fs::path& journal) {
             std::string altered = text(journal);
             const std::size_t third = altered.find('\n', altered.find('\n') + 1) + 1;
             altered[altered.find('\n', third) - 1] ^= 1;
             overwrite(journal, altered);
         }},
        {"checksum mismatch",
         [&](const fs::path& journal) {
             std::string altered = text(journal);
             altered[altered.find('\n') + 1] ^= 1;
             overwrite(journal, altered);
         }},
    };
    // Early, in the middle and late in the swap.
    for (const std::uint64_t step : {std::uint64_t{3}, steps / 2, steps - 2}) {
        for (const auto& damage : damages) {
            SCOPED_TRACE("step " + std::to_string(step) + ", " + damage.name);
            KilledAt(step);
            if (fs::exists(WorkFolder() / "journal"))
                damage.damage(WorkFolder() / "journal");
            const RecoveryOutcome outcome = restore::RecoverUnfinishedRestore(Profiles()).outcome;

            // Every file and link of the user's stands as it was, unless the
            // swap had been marked done and the backup's tree stands whole.
            const Tree tree = Snapshot(profiles_);
            if (tree == after_) {
                EXPECT_NE(outcome, RecoveryOutcome::TakenBack);
            }
            for (const auto& [path, entry] : tree == after_ ? Tree() : before_) {
                if (entry.starts_with(std::to_string(static_cast<int>(fs::file_type::directory))))
                    continue;
                const auto found = tree.find(path);
                EXPECT_TRUE(found != tree.end() && found->second == entry) << path;
            }
            if (outcome != RecoveryOutcome::Undecided) {
                EXPECT_TRUE(tree == before_ || tree == after_);
                EXPECT_FALSE(fs::exists(WorkFolder()));
                continue;
            }
            // Left for the user to look through, without anything of theirs.
            EXPECT_TRUE(fs::exists(WorkFolder() / "staging"));
            for (const auto& entry : fs::recursive_directory_iterator(WorkFolder() / "undo"))
                EXPECT_TRUE(entry.is_directory()) << entry.path();
            // Told so at every start, naming the folder and what is in it.
            kit::FakeForm form;
            flows::FinishInterruptedRestore(form, Profiles());
            ASSERT_EQ(form.boxes.size(), 1u);
            EXPECT_EQ(form.boxes[0].kind, flows::BoxKind::Error);
            EXPECT_NE(form.boxes[0].text.find(WorkFolder().u16string()), std::u16string::npos);
            EXPECT_NE(form.boxes[0].text.find(u"staging ("), std::u16string::npos);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Profiles, SwapSteps,
                         testing::Values(Scenario{"existing", true}, Scenario{"missing", false}),
                         [](const testing::TestParamInfo<Scenario>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
