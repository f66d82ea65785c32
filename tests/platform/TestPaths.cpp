#include "TempFolder.h"
#include "platform/Locations.h"
#include "platform/Paths.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

TEST(PathsTest, FolderPartKeepsTheLastSeparator) {
#ifdef _WIN32
    EXPECT_EQ(platform::FolderPartOf(u"C:\\Tools\\app.exe"), u"C:\\Tools\\");
    EXPECT_EQ(platform::FolderPartOf(u"D:\\app.exe"), u"D:\\");
    EXPECT_EQ(platform::FolderPartOf(u"D:app.exe"), u"D:");
#else
    EXPECT_EQ(platform::FolderPartOf(u"/opt/corvane/corvane-tool"), u"/opt/corvane/");
    EXPECT_EQ(platform::FolderPartOf(u"/corvane-tool"), u"/");
#endif
    EXPECT_EQ(platform::FolderPartOf(u"app"), u"");
}

TEST(PathsTest, FileAndFolderExistence) {
    const kit::TempFolder temp("corvane-paths");
    const fs::path folder = temp.path();
    fs::create_directories(folder / "sub");
    {
        std::FILE* f = std::fopen((folder / "file").string().c_str(), "w");
        std::fclose(f);
    }
    EXPECT_TRUE(platform::FileExists((folder / "file").u16string()));
    EXPECT_FALSE(platform::FileExists((folder / "sub").u16string())); // a folder is no file
    EXPECT_FALSE(platform::FileExists((folder / "none").u16string()));
    EXPECT_TRUE(platform::FolderExists((folder / "sub").u16string()));
    EXPECT_FALSE(platform::FolderExists((folder / "file").u16string()));
    EXPECT_FALSE(platform::FileExists(u""));
}

// Every std::filesystem walk reads folders through the platform's own
// reading on Windows: it must answer as the runtime's would, or a removal
// takes a file for gone and leaves it, reporting success.
TEST(PathsTest, TheLibrarysRemovalTakesFilesAndTrees) {
    const kit::TempFolder temp("corvane-removals");
    const fs::path root = platform::ToPath(temp.path().u16string());
    fs::create_directories(root / "tree" / "a" / "empty");
    std::ofstream(root / "tree" / "a" / "file") << "x";
    std::ofstream(root / "file") << "x";
    std::error_code error;
    fs::directory_iterator notAFolder(root / "file", error);
    EXPECT_EQ(error, std::errc::not_a_directory);
    for (const char* name : {"file", "tree", "missing"}) {
        fs::remove_all(root / name, error);
        EXPECT_FALSE(error) << name << ": " << error.message();
        EXPECT_FALSE(fs::exists(root / name)) << name;
    }
}

#ifndef _WIN32
// Firefox's own choice of place, which the program has to follow.
TEST(LocationsTest, ProfilesFolderIsTheFirstThatExists) {
    const kit::TempFolder temp("corvane-locations");
    const fs::path& home = temp.path();
    setenv("HOME", home.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    const std::u16string h = home.u16string();

    // None exists: the XDG place, where a new Firefox would start.
    EXPECT_EQ(platform::ProfilesFolder(), h + u"/.config/mozilla/firefox");

    fs::create_directories(home / ".var/app/org.mozilla.firefox/.mozilla/firefox");
    EXPECT_EQ(platform::ProfilesFolder(), h + u"/.var/app/org.mozilla.firefox/.mozilla/firefox");
    fs::create_directories(home / "snap/firefox/common/.mozilla/firefox");
    EXPECT_EQ(platform::ProfilesFolder(), h + u"/snap/firefox/common/.mozilla/firefox");
    fs::create_directories(home / "xdg/mozilla/firefox");
    setenv("XDG_CONFIG_HOME", (home / "xdg").c_str(), 1);
    EXPECT_EQ(platform::ProfilesFolder(), h + u"/xdg/mozilla/firefox");
    fs::create_directories(home / ".mozilla/firefox");
    EXPECT_EQ(platform::ProfilesFolder(), h + u"/.mozilla/firefox");

    // No home at all gives an empty home part, and the existence check decides later.
    setenv("HOME", "", 1);
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(platform::ProfilesFolder(), u"/.config/mozilla/firefox");
}
#endif

} // namespace
