// Where the profiles that Firefox's own list names lie inside the profiles
// folder, at any depth: by their paths, on Linux (the list in the profiles
// folder) and on Windows (one folder up, paths beginning "Profiles/"),
// never a path that leads out; and on the disk, where a link on the way
// decides by where it leads.

#include "FileTree.h"
#include "TempFolder.h"
#include "firefox/ProfileListFiles.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A full path on this system: the profiles folder's parent.
fs::path Home() {
#ifdef _WIN32
    return "C:\\Users\\ann\\AppData\\Roaming\\Mozilla\\Firefox";
#else
    return "/home/ann/.mozilla";
#endif
}

struct InsideCase {
    const char* name;
    bool listOneUp;    // Windows' layout
    std::string paths; // "Path=" lines, "~" standing for the profiles folder's full path
    std::vector<fs::path> inside;
};

std::ostream& operator<<(std::ostream& out, const InsideCase& c) {
    return out << c.name;
}

const InsideCase kInsideCases[] = {
    {"DirectlyInside", false, "IsRelative=1\nPath=a.default", {"a.default"}},
    {"Deeper", false, "IsRelative=1\nPath=sub/b.default", {"sub/b.default"}},
    {"SeparatorAtTheEnd", false, "IsRelative=1\nPath=sub/b.default/", {"sub/b.default"}},
    {"DotsTakenAway", false, "IsRelative=1\nPath=./sub/../c.default", {"c.default"}},
    {"LeadsOut", false, "IsRelative=1\nPath=../outside", {}},
    {"LeadsOutFromDeeper", false, "IsRelative=1\nPath=sub/../../outside", {}},
    {"TheProfilesFolderItself", false, "IsRelative=1\nPath=.", {}},
    {"EmptyPath", false, "IsRelative=1\nPath=", {}},
    {"FullPathInside", false, "IsRelative=0\nPath=~/sub/d.default", {"sub/d.default"}},
    {"FullPathOutside", false, "IsRelative=0\nPath=~/../elsewhere", {}},
    {"NotFullThoughNotRelative", false, "IsRelative=0\nPath=e.default", {}},
    {"WindowsInside", true, "IsRelative=1\nPath=Profiles/sub/f.default", {"sub/f.default"}},
    {"WindowsBesideTheProfilesFolder", true, "IsRelative=1\nPath=g.default", {}},
};

class ListedInside : public testing::TestWithParam<InsideCase> {};

TEST_P(ListedInside, OnlyPathsInsideTheProfilesFolderCount) {
    const InsideCase& c = GetParam();
    const fs::path profiles = c.listOneUp ? Home() / "Profiles" : Home() / "firefox";
    std::string paths = c.paths;
    if (const std::size_t tilde = paths.find('~'); tilde != std::string::npos)
        paths.replace(tilde, 1, profiles.string());
    const std::string list =
        "[General]\nVersion=2\n\n[Profile0]\nName=one\n" + paths +
        "\n\n[Profile1]\nName=other\nIsRelative=1\nPath=" + (c.listOneUp ? "../" : "") +
        "../../other\n";
    const fs::path listFolder = c.listOneUp ? Home() : profiles;

    std::vector<fs::path> expected;
    for (const fs::path& folder : c.inside)
        expected.push_back(folder.lexically_normal());
    EXPECT_EQ(firefox::ListedProfilesInside(list, listFolder, profiles), expected);
    // A separator at the end of the profiles folder's name changes nothing.
    EXPECT_EQ(firefox::ListedProfilesInside(list, listFolder, profiles / ""), expected);
}

INSTANTIATE_TEST_SUITE_P(Paths, ListedInside, testing::ValuesIn(kInsideCases),
                         [](const auto& info) { return std::string(info.param.name); });

#ifndef _WIN32
// On the disk: a profile reached through a link inside counts where the
// link leads; one whose link leads out, or that does not exist, does not.
TEST(ListedProfileFolders, LinksDecideByWhereTheyLead) {
    const kit::TempFolder root("corvane-listed");
    const fs::path profiles = root / "firefox";
    fs::create_directories(profiles / "sub" / "real.default");
    fs::create_directories(root / "outside" / "far.default");
    fs::create_directory_symlink("sub", profiles / "inner-link");
    fs::create_directory_symlink(root / "outside", profiles / "outer-link");
    kit::WriteFile(profiles / "profiles.ini",
                   "[Profile0]\nIsRelative=1\nPath=inner-link/real.default\n\n"
                   "[Profile1]\nIsRelative=1\nPath=outer-link/far.default\n\n"
                   "[Profile2]\nIsRelative=1\nPath=sub/gone.default\n\n"
                   "[Profile3]\nIsRelative=1\nPath=sub/real.default\n");

    EXPECT_EQ(firefox::ListedProfileFolders(profiles.u16string()),
              (std::vector<fs::path>{"sub/real.default", "sub/real.default"}));
    EXPECT_TRUE(firefox::ListedProfileFolders((root / "missing").u16string()).empty());
}
#endif

} // namespace
