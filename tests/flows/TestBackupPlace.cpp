// Whether a backup file or folder lies inside the profiles folder, which a
// backup of that folder must never hold: by name, and through links.

#include "TempFolder.h"
#include "flows/BackupPlace.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

TEST(LiesInside, ByNameAndThroughLinks) {
    const kit::TempFolder temp;
    const fs::path profiles = temp / "firefox";
    fs::create_directories(profiles / "abc.default");
    fs::create_directories(temp / "elsewhere");
    const auto inside = [&](const fs::path& path) {
        return flows::LiesInside(path.u16string(), profiles.u16string());
    };
    EXPECT_TRUE(inside(profiles));
    EXPECT_TRUE(inside(profiles / "backup.cvn"));
    EXPECT_TRUE(inside(profiles / "abc.default" / "new" / "backup.cvn"));
    EXPECT_TRUE(inside(temp / "elsewhere" / ".." / "firefox" / "x.cvn"));
    EXPECT_FALSE(inside(temp / "elsewhere" / "backup.cvn"));
    EXPECT_FALSE(inside(temp / "firefox-backups" / "backup.cvn")); // a name that begins alike
    EXPECT_FALSE(inside(temp.path()));
#ifndef _WIN32
    // A link outside that leads in, and a profiles folder that is a link.
    fs::create_directory_symlink(profiles / "abc.default", temp / "into");
    EXPECT_TRUE(inside(temp / "into" / "backup.cvn"));
    fs::create_directory_symlink(profiles, temp / "linked");
    EXPECT_TRUE(
        flows::LiesInside((profiles / "x.cvn").u16string(), (temp / "linked").u16string()));
#endif
}

} // namespace
