// The single changes to an entry, made deeper than the old limit of 260
// characters, which on Windows only the extended-length form reaches.

#include "TempFolder.h"
#include "platform/FileChanges.h"
#include "platform/FileOps.h"

#include <chrono>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

// Both paths under test come from one deep folder, and each step uses what the step before it left
// on disk.
TEST(FileChangesTest, EachChangeWorksPastTheOldLimit) {
    const kit::TempFolder temp("corvane-changes");
    fs::path deep = temp.path();
    // Each pass adds a separator and 40 characters, so the path ends between 300 and 340 long
    // while each single name stays well within the usual limit of 255.
    while (deep.native().size() < 300)
        deep /= std::string(40, 'd');
    const fs::path file = deep / "a" / "file";
    const fs::path copy = deep / "a" / "copy";
    std::error_code error;

    // Fatal if it fails, since the rest works inside these folders.
    platform::MakeFolders(deep / "a" / "b", error);
    ASSERT_FALSE(error) << error.message();
    // The return value tells whether a folder was made, so false alone is no failure; the error
    // code tells the two cases apart.
    EXPECT_FALSE(platform::MakeFolder(deep / "a", error)); // there already: no error
    EXPECT_FALSE(error) << error.message();
    platform::WriteFileDurably(file, "bytes");
    EXPECT_FALSE(platform::MakeFolder(file, error)); // a file there is one
    EXPECT_TRUE(error);

    platform::CopyFileBytes(file, copy, error);
    ASSERT_FALSE(error) << error.message();
    EXPECT_EQ(fs::file_size(copy), 5u);
    platform::CopyFileBytes(file, copy, error); // never over what is there
    EXPECT_TRUE(error);

    // A whole, even second, 05:00 UTC on 4 March 2021, survives file systems that store coarse
    // times, so the exact comparison below can hold.
    const sys_seconds when = sys_days{2021y / 3 / 4} + 5h;
    const fs::file_time_type time = file_clock::from_sys(when);
    platform::SetWriteTime(copy, time, error);
    EXPECT_FALSE(error) << error.message();
    EXPECT_EQ(fs::last_write_time(copy), time);
    platform::SetPermissions(copy, fs::perms::owner_read, error);
    EXPECT_FALSE(error) << error.message();
    EXPECT_EQ(fs::status(copy).permissions() & fs::perms::owner_write, fs::perms::none);
    // Write access comes back before the removals, because Windows can refuse to delete a
    // read-only file.
    platform::SetPermissions(copy, fs::perms::owner_read | fs::perms::owner_write, error);
    EXPECT_NE(fs::status(copy).permissions() & fs::perms::owner_write, fs::perms::none);

    // Contents go before their folder: "a" has to be empty by its turn, as one entry is removed at
    // a time.
    for (const fs::path& entry : {copy, file, deep / "a" / "b", deep / "a"}) {
        EXPECT_TRUE(platform::RemoveEntry(entry, error)) << entry.filename();
        EXPECT_FALSE(error) << error.message();
        EXPECT_FALSE(fs::exists(entry));
    }
    EXPECT_FALSE(platform::RemoveEntry(deep / "a", error)); // nothing there: no error
    EXPECT_FALSE(error) << error.message();
}

} // namespace
