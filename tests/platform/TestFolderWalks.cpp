/*
 * Checks reading one folder and removing a whole tree against real entries on disk. Each test
 * builds its own Tree, whose constructor lays out nested and empty folders, files and, outside
 * Windows, links and a fifo. A second folder stands beside the root, and its "kept" file shows
 * whether a removal followed a link out of the tree. The removal tests read both the returned bool
 * and the error code, then look at the disk itself.
 */
#include "TempFolder.h"
#include "platform/FileOps.h"
#include "platform/FolderEntries.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;

namespace {

// The unnamed stream is closed at the end of the statement, so the byte is written before the
// caller goes on. The parent folder has to exist already, and a failed open goes unreported here.
void Write(const fs::path& file) {
    std::ofstream(file) << "x";
}

// A tree of every kind of entry, and a folder beside it that a link in it
// points to.
struct Tree {
    // Has to stay the first member: members are initialized in the order of declaration, and both
    // paths below are built from it.
    kit::TempFolder temp{"corvane-walks"};
    fs::path root = temp.path() / "tree";
    fs::path outside = temp.path() / "outside";

    Tree() {
        fs::create_directories(root / "a" / "b" / "c");
        fs::create_directories(root / "empty");
        fs::create_directories(outside);
        Write(root / "file");
        Write(root / "a" / "b" / "c" / "deep");
        Write(outside / "kept");
#ifndef _WIN32
        fs::create_directory_symlink(outside, root / "a" / "to-outside");
        // The target does not exist, so a check that follows the link would report the entry as
        // missing.
        fs::create_symlink("nowhere", root / "dangling");
        ::mkfifo((root / "fifo").c_str(), 0600);
#endif
    }
};

TEST(FolderWalksTest, ReadFolderGivesSortedNamesWithTheirOwnTypes) {
    const Tree tree;
    std::vector<std::pair<std::string, fs::file_type>> seen;
    for (const platform::FolderEntry& entry : platform::ReadFolder(tree.root))
        seen.emplace_back(entry.name.string(), entry.type);
    // The order counts, since the vectors are compared element by element. "a" is listed without
    // its contents, because the read does not go down into subfolders.
    std::vector<std::pair<std::string, fs::file_type>> expected{
        {"a", fs::file_type::directory},
#ifndef _WIN32
        {"dangling", fs::file_type::symlink},
#endif
        {"empty", fs::file_type::directory},
#ifndef _WIN32
        {"fifo", fs::file_type::fifo},
#endif
        {"file", fs::file_type::regular},
    };
    EXPECT_EQ(seen, expected);
#ifndef _WIN32
    // A link to a folder is a link, not the folder.
    const auto inner = platform::ReadFolder(tree.root / "a");
    // Fatal on a mismatch, because the next lines index the second entry; "b" sorts first.
    ASSERT_EQ(inner.size(), 2u);
    EXPECT_EQ(inner[1].name, "to-outside");
    EXPECT_EQ(inner[1].type, fs::file_type::symlink);
#endif
    EXPECT_THROW(platform::ReadFolder(tree.root / "missing"), platform::FileOpError);
}

TEST(FolderWalksTest, RemoveTreeTakesTheWholeTreeAndNothingALinkPointsTo) {
    const Tree tree;
    std::error_code error;
    EXPECT_TRUE(platform::RemoveTree(tree.root, error)) << error.message();
    // The status of the entry itself is asked for, so that even a dangling link left at this path
    // would count as still there.
    EXPECT_FALSE(fs::exists(fs::symlink_status(tree.root)));
    EXPECT_TRUE(fs::exists(tree.outside / "kept"));
    // A missing path, a file, a link: each on its own.
    EXPECT_TRUE(platform::RemoveTree(tree.root, error));
    Write(tree.temp.path() / "single");
    EXPECT_TRUE(platform::RemoveTree(tree.temp.path() / "single", error));
    EXPECT_FALSE(fs::exists(tree.temp.path() / "single"));
#ifndef _WIN32
    // The link is itself the root of the removal here, not an entry met on the way down.
    fs::create_directory_symlink(tree.outside, tree.temp.path() / "link");
    EXPECT_TRUE(platform::RemoveTree(tree.temp.path() / "link", error));
    EXPECT_TRUE(fs::exists(tree.outside / "kept"));
#endif
}

TEST(FolderWalksTest, RemoveTreeTakesALargeTreeWhole) {
    // Enough files for the removal to share them out.
    const Tree tree;
    // Makes 6 x (300 + 1) = 1806 files: 300 directly in each numbered folder and one more a level
    // below, in "inner".
    for (int folder = 0; folder < 6; ++folder) {
        const fs::path inner = tree.root / "many" / std::to_string(folder) / "inner";
        fs::create_directories(inner);
        for (int file = 0; file < 300; ++file)
            Write(inner.parent_path() / std::to_string(file));
        Write(inner / "last");
    }
    std::error_code error;
    EXPECT_TRUE(platform::RemoveTree(tree.root, error)) << error.message();
    EXPECT_FALSE(fs::exists(fs::symlink_status(tree.root)));
    EXPECT_TRUE(fs::exists(tree.outside / "kept"));
}

#ifndef _WIN32
TEST(FolderWalksTest, RemoveTreeSaysWhatStopsIt) {
    // A file that is in the way of a folder's name: not a folder to walk.
    const Tree tree;
    std::error_code error;
    // Looking up a name below a regular file gives "not a directory" rather than "not found", and
    // so is an error, unlike the missing path that counts as removed.
    EXPECT_FALSE(platform::RemoveTree(tree.root / "file" / "below", error));
    EXPECT_EQ(error, std::errc::not_a_directory);
    EXPECT_TRUE(fs::exists(tree.root / "file"));

    // A file the system will not let go, among many.
    for (int file = 0; file < 1000; ++file)
        Write(tree.root / "a" / std::to_string(file));
    const fs::path fixed = tree.root / "a" / "b" / "fixed";
    Write(fixed);
    // Setting the immutable flag takes privileges and a file system that supports it; where the
    // command fails, the rest of the test is skipped.
    if (std::system(("chattr +i '" + fixed.string() + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "no immutable files here";
    // These checks are not fatal, so the flag is cleared below even when one of them fails.
    EXPECT_FALSE(platform::RemoveTree(tree.root, error));
    EXPECT_EQ(error, std::errc::operation_not_permitted);
    EXPECT_TRUE(fs::exists(fixed));
    // While the flag is set, neither the file nor the folders above it can be deleted, so it has
    // to go before the temporary folder does.
    std::system(("chattr -i '" + fixed.string() + "'").c_str());
}
#endif

} // namespace
