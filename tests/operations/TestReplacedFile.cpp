/*
 * Checks the guard that keeps an existing file while a new one is written under its name.
 * MoveAside renames the file to an unused name in the same folder; after that Drop gives the old
 * file up, PutBack brings it back, and destruction without either call brings it back as well.
 * Each test works in a folder of its own, where Listing shows whether anything was left over and
 * Read shows whose content survived.
 */
#include "operations/ReplacedFile.h"
#include "platform/Paths.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>

using operations::ReplacedFile;
namespace fs = std::filesystem;

namespace {

class ReplacedFileTest : public testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("corvane-replaced-" + std::to_string(std::random_device{}()));
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Overwrites a file that is already there, which is how the tests play a run that writes a new
    // archive. Returns the full name in the form that MoveAside takes.
    std::u16string Write(const std::u16string& leaf, const std::string& content) {
        const fs::path path = folder_ / fs::path(leaf);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a caller moves or reads it.
        std::ofstream(path, std::ios::binary) << content;
        return platform::FromPath(path);
    }
    static std::string Read(const std::u16string& name) {
        std::ifstream in(platform::ToPath(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::vector<std::u16string> Listing() const {
        std::vector<std::u16string> leaves;
        for (const auto& entry : fs::directory_iterator(folder_))
            leaves.push_back(entry.path().filename().u16string());
        // A directory iterator promises no order, so the names are sorted before they are
        // compared.
        std::sort(leaves.begin(), leaves.end());
        return leaves;
    }

    fs::path folder_;
};

TEST_F(ReplacedFileTest, SuccessKeepsOnlyTheNewFile) {
    const std::u16string name = Write(u"backup.cvn", "old");
    auto replaced = ReplacedFile::MoveAside(name);
    ASSERT_TRUE(replaced);
    EXPECT_FALSE(fs::exists(platform::ToPath(name)));
    // Staying in the same folder keeps the move a rename within one file system, with no copying
    // of what may be a large backup.
    EXPECT_EQ(platform::FolderPartOf(replaced->AsideName()), platform::FolderPartOf(name));
    EXPECT_EQ(Read(replaced->AsideName()), "old");

    Write(u"backup.cvn", "new");
    replaced->Drop();
    // Destroys the guard after Drop, which must not bring the old file back over the new one.
    replaced.reset();
    EXPECT_EQ(Listing(), std::vector<std::u16string>{u"backup.cvn"});
    EXPECT_EQ(Read(name), "new");
}

TEST_F(ReplacedFileTest, FailureBringsTheOldFileBack) {
    // After a failed run the name may hold a partial archive or nothing.
    for (const bool runLeftAFile : {true, false}) {
        SCOPED_TRACE(runLeftAFile);
        const std::u16string name = Write(u"backup.cvn", "old");
        auto replaced = ReplacedFile::MoveAside(name);
        ASSERT_TRUE(replaced);
        if (runLeftAFile)
            Write(u"backup.cvn", "partial");
        // Has to work both over a partial file and where the name is free. The reset after it
        // shows that destruction does not act a second time.
        replaced->PutBack();
        replaced.reset();
        EXPECT_EQ(Listing(), std::vector<std::u16string>{u"backup.cvn"});
        EXPECT_EQ(Read(name), "old");
    }
}

TEST_F(ReplacedFileTest, UnsettledFileGoesBackWhenDropped) {
    // An exception out of the run leaves the operation without either call.
    const std::u16string name = Write(u"backup.cvn", "old");
    {
        auto replaced = ReplacedFile::MoveAside(name);
        ASSERT_TRUE(replaced);
        Write(u"backup.cvn", "partial");
        // Destroyed before replaced, as locals go in reverse order. The file is thus back by the
        // time the moved-from guard is destroyed, which must then leave it alone.
        ReplacedFile moved(std::move(*replaced)); // the moved-from one does nothing
    }
    EXPECT_EQ(Listing(), std::vector<std::u16string>{u"backup.cvn"});
    EXPECT_EQ(Read(name), "old");
}

TEST_F(ReplacedFileTest, FreshNameNeverTakesAnExistingOne) {
    const std::u16string name = Write(u"backup.cvn", "old");
    // Occupies the first candidate, so MoveAside has to go on to another one and must leave the
    // file it met there untouched.
    const std::u16string taken = ReplacedFile::AsideCandidate(name, 1);
    Write(platform::ToPath(taken).filename().u16string(), "someone else's");
    auto replaced = ReplacedFile::MoveAside(name);
    ASSERT_TRUE(replaced);
    EXPECT_NE(replaced->AsideName(), taken);
    EXPECT_EQ(Read(taken), "someone else's");
    replaced->PutBack();
    EXPECT_EQ(Read(name), "old");
}

TEST_F(ReplacedFileTest, NoFreeNameMeansNothingMoves) {
    const std::u16string name = Write(u"b.cvn", "old");
    // Occupies candidates 1 to 1000, after which MoveAside is expected to give up, with the file
    // still under its own name.
    for (unsigned attempt = 1; attempt <= 1000; ++attempt)
        Write(platform::ToPath(ReplacedFile::AsideCandidate(name, attempt)).filename().u16string(),
              "x");
    EXPECT_FALSE(ReplacedFile::MoveAside(name));
    EXPECT_EQ(Read(name), "old");
}

// The names take 251 + 4 = 255, 125 * 2 + 4 = 254 and 62 * 4 + 7 = 255 bytes in UTF-8. With a
// usual limit of 255 bytes there is no room to append to them, so the aside name has to be
// shortened, and a cut between the two UTF-16 units of one character would spoil it.
TEST_F(ReplacedFileTest, LongAndNonAsciiNamesFitTheFileSystem) {
    // 255-byte names: one of ASCII, one of two-byte characters, one with
    // characters outside the BMP (never split in half).
    const std::vector<std::u16string> leaves = {
        std::u16string(251, u'a') + u".cvn",
        std::u16string(125, u'\u00e9') + u".cvn",
        [] {
            std::u16string s;
            for (int i = 0; i < 62; ++i)
                s += u"\U0001F600";
            return s + u"abc.cvn";
        }(),
    };
    for (const std::u16string& leaf : leaves) {
        SCOPED_TRACE(fs::path(leaf).string());
        const std::u16string name = Write(leaf, "old");
        ASSERT_TRUE(fs::exists(platform::ToPath(name)));
        auto replaced = ReplacedFile::MoveAside(name);
        ASSERT_TRUE(replaced);
        EXPECT_EQ(Read(replaced->AsideName()), "old");
        replaced->PutBack();
        EXPECT_EQ(Read(name), "old");
        fs::remove(platform::ToPath(name));
    }
}

// A missing file gives an empty result and no exception.
TEST_F(ReplacedFileTest, MissingFileCannotBeMoved) {
    EXPECT_FALSE(ReplacedFile::MoveAside(platform::FromPath(folder_ / "none.cvn")));
}

} // namespace
