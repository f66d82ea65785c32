// Files that a restore places in the profiles folder's parent
// (Firefox's list of profiles on Windows): with the rest of the swap, all
// or nothing, also when the disk fills at any step, and finished or taken
// back by the next start's recovery after a killed swap.
#include "archiver/ArchiveListing.h"
#include "platform/FileOps.h"
#include "restore/RestoreJournal.h"
#include "restore/RestoreTransaction.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <random>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using restore::RecoveryOutcome;
using restore::RestoreTransaction;

namespace {

void Write(const fs::path& file, const std::string& content) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
}

// Each file below the root by its path, with its content; folders as "/".
std::map<std::string, std::string> Files(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        std::string& content = files[it->path().lexically_relative(root).generic_string()];
        if (it->is_directory()) {
            content = "/";
            continue;
        }
        std::ifstream in(it->path(), std::ios::binary);
        content.assign(std::istreambuf_iterator<char>(in), {});
    }
    return files;
}

archiver::ArchiveListing ListingOf(const fs::path& staging) {
    archiver::ArchiveListing listing;
    for (auto it = fs::recursive_directory_iterator(staging);
         it != fs::recursive_directory_iterator(); ++it)
        listing.entries.push_back({it->path().lexically_relative(staging).generic_u16string(),
                                   it->is_directory(), false, 0});
    return listing;
}

class RestoreParentFiles : public testing::Test {
protected:
    void SetUp() override {
        base_ = fs::temp_directory_path() /
                ("corvane-beside-" + std::to_string(std::random_device{}()) + "-" +
                 std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        UseParent(base_ / "Firefox");
    }
    void TearDown() override {
        std::error_code error;
        fs::remove_all(base_, error);
    }

    void UseParent(const fs::path& parent) {
        parent_ = parent;
        profiles_ = parent / "Profiles";
    }
    // The profiles folder and its list, as Firefox left them.
    void MakeOld() const {
        fs::remove_all(parent_ / "Profiles");
        Write(profiles_ / "a.default" / "prefs.js", "old prefs");
        Write(profiles_ / "b.default" / "mine", "mine");
        Write(parent_ / "profiles.ini", "old list");
    }
    // A transaction with the backup staged and checked, and the new list
    // for the parent: a new profiles.ini and an installs.ini there was none of.
    void Stage(RestoreTransaction& transaction) const {
        const fs::path staging = transaction.StagingFolder();
        Write(staging / "a.default" / "prefs.js", "new prefs");
        Write(staging / "c.default" / "times.json", "new times");
        ASSERT_EQ(transaction.CheckStagedTree(ListingOf(staging)), std::nullopt);
        transaction.StageParentFile(u"profiles.ini", "new list");
        transaction.StageParentFile(u"installs.ini", "new installs");
    }
    std::map<std::string, std::string> Restored() const {
        std::map<std::string, std::string> files = old_;
        files["Profiles/a.default/prefs.js"] = "new prefs";
        files["Profiles/c.default"] = "/";
        files["Profiles/c.default/times.json"] = "new times";
        files["profiles.ini"] = "new list";
        files["installs.ini"] = "new installs";
        return files;
    }

    fs::path base_;
    fs::path parent_;
    fs::path profiles_;
    std::map<std::string, std::string> old_;
};

TEST_F(RestoreParentFiles, PlacedWithTheSwapAndNotWithoutIt) {
    MakeOld();
    old_ = Files(parent_);
    {
        RestoreTransaction abandoned(profiles_.u16string());
        EXPECT_THROW(abandoned.StageParentFile(u"profiles.ini", "early"), std::logic_error);
        Stage(abandoned);
    }
    EXPECT_EQ(Files(parent_), old_);

    RestoreTransaction transaction(profiles_.u16string());
    Stage(transaction);
    EXPECT_THROW(transaction.StageParentFile(u"../profiles.ini", "climbs"), std::logic_error);
    transaction.Swap();
    EXPECT_EQ(Files(parent_), Restored());
}

#ifndef _WIN32

// What a killed swap leaves, made by hand: the journal as the swap writes
// it, with the parent's file set aside and not yet placed, or both done and
// the swap marked to be taken back.
TEST_F(RestoreParentFiles, KilledSwapIsFinishedOrTakenBackWithTheParentFiles) {
    const fs::path work = parent_ / ".Profiles.corvane-restore";
    using namespace restore;
    const Plan plan{
        false,
        {{StepKind::ParentAside, "profiles.ini"}, {StepKind::ParentPlace, "profiles.ini"}},
        {}};
    const std::string journal = JournalText(plan);
    MakeOld();
    old_ = Files(parent_);

    // Set aside, not yet placed: finished.
    fs::create_directories(work / "staging");
    Write(work / "beside" / "profiles.ini", "new list");
    fs::create_directories(work / "beside-undo");
    fs::rename(parent_ / "profiles.ini", work / "beside-undo" / "profiles.ini");
    Write(work / "journal", journal);
    EXPECT_EQ(restore::RecoverUnfinishedRestore(profiles_.u16string()).outcome,
              RecoveryOutcome::Finished);
    std::map<std::string, std::string> finished = old_;
    finished["profiles.ini"] = "new list";
    EXPECT_EQ(Files(parent_), finished);

    // Placed, and marked to be taken back: as before.
    Write(parent_ / "profiles.ini", "new list");
    fs::create_directories(work / "staging");
    fs::create_directories(work / "beside");
    Write(work / "beside-undo" / "profiles.ini", "old list");
    Write(work / "journal", journal);
    MarkJournal(work / "journal", Marker::TakeBack);
    EXPECT_EQ(restore::RecoverUnfinishedRestore(profiles_.u16string()).outcome,
              RecoveryOutcome::TakenBack);
    EXPECT_EQ(Files(parent_), old_);
}

// A tmpfs mounted for the test's lifetime; nothing when mounting is not
// permitted.
class Tmpfs {
public:
    Tmpfs(const fs::path& folder, const std::string& options) : folder_(folder) {
        fs::create_directories(folder);
        mounted_ = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~Tmpfs() {
        if (mounted_)
            ::umount2(folder_.c_str(), MNT_DETACH);
    }
    bool Mounted() const { return mounted_; }

private:
    fs::path folder_;
    bool mounted_ = false;
};

TEST_F(RestoreParentFiles, FullDiskAtAnyStepTakesTheParentFilesBackToo) {
    // New folders (in the profiles folder and the undo folders) and the
    // journal need inodes: with all but k used up, each k fails another
    // step, the last ones those beside the profiles folder.
    const fs::path disk = base_ / "disk";
    Tmpfs tmpfs(disk, "size=4m,nr_inodes=200");
    if (!tmpfs.Mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here";
    UseParent(disk / "Firefox");
    int failed = 0;
    int succeeded = 0;
    bool failedInParent = false; // after every step in the profiles folder
    for (int spare = 0; spare <= 8; ++spare) {
        SCOPED_TRACE(spare);
        MakeOld();
        old_ = Files(parent_);
        RestoreTransaction transaction(profiles_.u16string());
        Stage(transaction);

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
            EXPECT_EQ(Files(parent_), Restored());
        } catch (const platform::FileOpError& error) {
            ++failed;
            fs::remove_all(filler);
            EXPECT_EQ(error.Code(), std::errc::no_space_on_device) << error.what();
            EXPECT_EQ(Files(parent_), old_);
            failedInParent = failedInParent ||
                             std::string(error.what()).find("beside-undo") != std::string::npos;
        }
    }
    EXPECT_GT(failed, 2);
    EXPECT_TRUE(failedInParent);
    EXPECT_GT(succeeded, 0);
}

#endif

} // namespace
