// A pending file's commit takes the target's place only as far as it was
// asked to: it replaces a file there when told to (the user agreed), and
// otherwise keeps whatever stands there and fails, leaving nothing of its
// own behind. A link is written through: what counts is where it leads. A
// rename that fails leaves the target as it was.

#include "FileTree.h"
#include "TempFolder.h"
#include "platform/FailurePoint.h"
#include "platform/PendingFile.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Existing = platform::PendingFile::Existing;

class PendingCommit : public testing::Test {
protected:
    void SetUp() override {
#ifndef _WIN32
        // The records of pending folders go to a state folder of the test's own.
        ::setenv("XDG_STATE_HOME", (folder / "state").c_str(), 1);
#endif
        fs::create_directories(backups);
    }

    // Writes a new backup and commits it to `target`.
    std::error_code Commit(const fs::path& target, Existing existing) {
        platform::PendingFile pending(target.u16string());
        kit::WriteFile(fs::path(pending.Name()), "the new backup");
        return pending.Commit(existing);
    }

    // The names in the folder of backups.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(backups))
            names.push_back(entry.path().filename().string());
        return names;
    }

    kit::TempFolder folder{"corvane-commit"};
    fs::path backups = folder / "backups";
};

TEST_F(PendingCommit, KeepsWhatStandsAtTheTargetUnlessToldToReplaceIt) {
    const fs::path target = backups / "profiles.cvn";
    EXPECT_EQ(Commit(target, Existing::Keep), std::error_code());
    EXPECT_EQ(kit::Contents(target), "the new backup");

    kit::WriteFile(target, "another run's backup");
    EXPECT_EQ(Commit(target, Existing::Keep), std::errc::file_exists);
    EXPECT_EQ(kit::Contents(target), "another run's backup");

    EXPECT_EQ(Commit(target, Existing::Replace), std::error_code());
    EXPECT_EQ(kit::Contents(target), "the new backup");

#ifndef _WIN32
    const fs::path link = backups / "link.cvn";
    fs::create_symlink(folder / "nowhere", link);
    EXPECT_EQ(Commit(link, Existing::Keep), std::error_code());
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(kit::Contents(folder / "nowhere"), "the new backup");
    kit::WriteFile(folder / "nowhere", "another run's backup");
    EXPECT_EQ(Commit(link, Existing::Keep), std::errc::file_exists);
    EXPECT_EQ(kit::Contents(folder / "nowhere"), "another run's backup");
#endif
    // Nothing but the targets: no pending folder stays.
    std::size_t entries = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(backups)) {
        EXPECT_FALSE(entry.path().filename().string().starts_with(".corvane-"))
            << entry.path().string();
        ++entries;
    }
#ifdef _WIN32
    EXPECT_EQ(entries, 1u);
#else
    EXPECT_EQ(entries, 2u);
#endif
}

// The last rename fails (at the failure point before it, as a full disk or
// a device gone would fail it): the earlier backup at the target stays
// whole, and the pending folder goes with the new file in it.
TEST_F(PendingCommit, AFailedRenameKeepsTheTargetAndLeavesNothing) {
    const fs::path target = backups / "profiles.cvn";
    kit::WriteFile(target, "the earlier backup");
    for (const Existing existing : {Existing::Replace, Existing::Keep}) {
        platform::FailurePoint::FailAt(1, std::make_error_code(std::errc::io_error));
        EXPECT_EQ(Commit(target, existing), std::errc::io_error);
        EXPECT_TRUE(platform::FailurePoint::Failed());
        platform::FailurePoint::Clear();
        EXPECT_EQ(kit::Contents(target), "the earlier backup");
        EXPECT_EQ(Names(), std::vector<std::string>{"profiles.cvn"});
    }
}

} // namespace
