// The merge of the backup's list of profiles with the one here, as text in
// and out: the profiles.ini and installs.ini that Firefox reads after a
// restore, on Linux (the list in the profiles folder) and on Windows (one
// folder up, paths beginning "Profiles/").
#include "firefox/ProfileList.h"

#include <gtest/gtest.h>

namespace {

using firefox::MergedProfileList;
using firefox::MergeProfileLists;
using firefox::ProfileListMerge;

// Debian's firefox-esr in /usr/lib/firefox-esr after its first start: a
// legacy default and the install's own profile (the fixture's list).
constexpr char kDebian[] = R"([Profile1]
Name=default
IsRelative=1
Path=p7tcuzx9.default
Default=1

[Profile0]
Name=default-esr
IsRelative=1
Path=ylojbzti.default-esr

[General]
StartWithLastProfile=1
Version=2

[Install3B6073811A6ABF12]
Default=ylojbzti.default-esr
Locked=1

)";
constexpr char kDebianInstalls[] = "[3B6073811A6ABF12]\nDefault=ylojbzti.default-esr\nLocked=1\n\n";
const std::set<std::string> kDebianFolders = {"p7tcuzx9.default", "ylojbzti.default-esr",
                                              "Crash Reports", "Pending Pings", "Profile Groups"};
const std::vector<std::string> kDebianLastUsed = {"ylojbzti.default-esr", "p7tcuzx9.default"};

// The same list as the program writes it back.
constexpr char kDebianWritten[] = R"([Profile0]
Name=default-esr
IsRelative=1
Path=ylojbzti.default-esr

[Profile1]
Name=default
IsRelative=1
Path=p7tcuzx9.default
Default=1

[General]
StartWithLastProfile=1
Version=2

[Install3B6073811A6ABF12]
Default=ylojbzti.default-esr
Locked=1

)";

// The first start of a Firefox installed where `hash` comes from, on a
// computer that had none: profiles named as the backup's.
std::string Fresh(const std::string& hash) {
    return "[Install" + hash +
           "]\nDefault=nb4kkt2b.default-esr\nLocked=1\n\n[Profile1]\nName=default\nIsRelative=1\n"
           "Path=aylponh9.default\nDefault=1\n\n[Profile0]\nName=default-esr\nIsRelative=1\n"
           "Path=nb4kkt2b.default-esr\n\n[General]\nStartWithLastProfile=1\nVersion=2\n";
}
std::string FreshInstalls(const std::string& hash) {
    return "[" + hash + "]\nDefault=nb4kkt2b.default-esr\nLocked=1\n";
}

// The Debian backup restored beside a fresh first start: the backup's
// profiles under their own names, the fresh ones renamed, no longer default.
std::string DebianBesideFresh(const std::string& installs) {
    return "[Profile0]\nName=default-esr\nIsRelative=1\nPath=ylojbzti.default-esr\n\n"
           "[Profile1]\nName=default\nIsRelative=1\nPath=p7tcuzx9.default\nDefault=1\n\n"
           "[Profile2]\nName=default-esr-1\nIsRelative=1\nPath=nb4kkt2b.default-esr\n\n"
           "[Profile3]\nName=default-1\nIsRelative=1\nPath=aylponh9.default\n\n"
           "[General]\nStartWithLastProfile=1\nVersion=2\n\n" +
           installs;
}

// Firefox on Windows, in C:\Program Files\Mozilla Firefox, one folder up.
constexpr char kWindows[] = R"([Install308046B0AF4A39CB]
Default=Profiles/ylojbzti.default-release
Locked=1

[Profile1]
Name=default
IsRelative=1
Path=Profiles/p7tcuzx9.default
Default=1

[Profile0]
Name=default-release
IsRelative=1
Path=Profiles/ylojbzti.default-release

[General]
StartWithLastProfile=1
Version=2
)";
constexpr char kWindowsInstalls[] =
    "[308046B0AF4A39CB]\nDefault=Profiles/ylojbzti.default-release\nLocked=1\n";
const std::set<std::string> kWindowsFolders = {"p7tcuzx9.default", "ylojbzti.default-release"};
// A new Windows computer: the same Firefox made its own profile, and a
// second Firefox (another folder) opens it too.
constexpr char kWindowsFresh[] = R"([Profile0]
Name=default-release
IsRelative=1
Path=Profiles/nb4kkt2b.default-release
Default=1

[General]
StartWithLastProfile=1
Version=2

[Install308046B0AF4A39CB]
Default=Profiles/nb4kkt2b.default-release
Locked=1

[InstallE7CF176E110C211B]
Default=Profiles/nb4kkt2b.default-release
Locked=1
)";

// Two installs with a profile each; the second used last.
constexpr char kTwoInstalls[] = R"([Profile0]
Name=first
IsRelative=1
Path=a.first

[Profile1]
Name=second
IsRelative=1
Path=b.second

[General]
StartWithLastProfile=1
Version=2

[InstallAAAA]
Default=a.first
Locked=1

[InstallBBBB]
Default=b.second
Locked=1
)";

// Profiles kept outside the profiles folder: one this computer has too,
// one it does not.
constexpr char kElsewhere[] = R"([Profile0]
Name=default-esr
IsRelative=1
Path=ylojbzti.default-esr

[Profile1]
Name=work
IsRelative=0
Path=/data/work.profile

[Profile2]
Name=old
IsRelative=0
Path=/media/old/old.profile

[General]
StartWithLastProfile=1
Version=2

[Install3B6073811A6ABF12]
Default=ylojbzti.default-esr
Locked=1

[InstallE7CF176E110C211B]
Default=/data/work.profile
Locked=1

[Install1111111111111111]
Default=/media/old/old.profile
Locked=1
)";

struct MergeCase {
    const char* name;
    ProfileListMerge input;
    std::optional<MergedProfileList> expected;
};

void PrintTo(const MergeCase& merge, std::ostream* out) {
    *out << merge.name;
}

ProfileListMerge Input(firefox::ProfileListText backup, firefox::ProfileListText here,
                       std::set<std::string> folders, std::vector<std::string> lastUsed) {
    return {std::move(backup), std::move(here), std::move(folders), std::move(lastUsed)};
}

const std::vector<MergeCase>& Cases() {
    static const std::vector<MergeCase> cases = {
        {"NewComputerSameInstall",
         Input({kDebian, kDebianInstalls, ""},
               {Fresh("3B6073811A6ABF12"), FreshInstalls("3B6073811A6ABF12"), ""}, kDebianFolders,
               kDebianLastUsed),
         MergedProfileList{
             DebianBesideFresh("[Install3B6073811A6ABF12]\nDefault=ylojbzti.default-esr\n"
                               "Locked=1\n\n"),
             kDebianInstalls, "ylojbzti.default-esr", false}},
        // A Firefox installed in another folder: its own section opens the
        // backup's profile, and the backup's section stays.
        {"NewComputerAnotherInstall",
         Input({kDebian, kDebianInstalls, ""},
               {Fresh("4D31342ACFEC1610"), FreshInstalls("4D31342ACFEC1610"), ""}, kDebianFolders,
               kDebianLastUsed),
         MergedProfileList{
             DebianBesideFresh("[Install3B6073811A6ABF12]\nDefault=ylojbzti.default-esr\n"
                               "Locked=1\n\n[Install4D31342ACFEC1610]\n"
                               "Default=ylojbzti.default-esr\nLocked=1\n\n"),
             std::string(kDebianInstalls) +
                 "[4D31342ACFEC1610]\nDefault=ylojbzti.default-esr\nLocked=1\n\n",
             "ylojbzti.default-esr", false}},
        {"WindowsNewComputerWithItsOwnFreshProfile",
         Input({kWindows, kWindowsInstalls, "Profiles/"},
               {kWindowsFresh, std::nullopt, "Profiles/"}, kWindowsFolders,
               {"ylojbzti.default-release"}),
         MergedProfileList{
             "[Profile0]\nName=default-release\nIsRelative=1\n"
             "Path=Profiles/ylojbzti.default-release\n\n"
             "[Profile1]\nName=default\nIsRelative=1\nPath=Profiles/p7tcuzx9.default\n"
             "Default=1\n\n"
             "[Profile2]\nName=default-release-1\nIsRelative=1\n"
             "Path=Profiles/nb4kkt2b.default-release\n\n"
             "[General]\nStartWithLastProfile=1\nVersion=2\n\n"
             "[Install308046B0AF4A39CB]\nDefault=Profiles/ylojbzti.default-release\n"
             "Locked=1\n\n"
             "[InstallE7CF176E110C211B]\nDefault=Profiles/ylojbzti.default-release\n"
             "Locked=1\n\n",
             "[308046B0AF4A39CB]\nDefault=Profiles/ylojbzti.default-release\n"
             "Locked=1\n\n[E7CF176E110C211B]\nDefault=Profiles/ylojbzti.default-release\n"
             "Locked=1\n\n",
             "ylojbzti.default-release", false}},
        // Installs here, from either file, open the profile the backup used
        // last; the backup's own installs keep theirs.
        {"SeveralInstalls",
         Input({kTwoInstalls, std::nullopt, ""},
               {"[Profile0]\nName=fresh\nIsRelative=1\nPath=c.fresh\nDefault=1\n\n[General]\n"
                "StartWithLastProfile=1\nVersion=2\n\n[InstallCCCC]\nDefault=c.fresh\nLocked=1\n",
                "[CCCC]\nDefault=c.fresh\nLocked=1\n\n[DDDD]\nDefault=c.fresh\nLocked=1\n", ""},
               {"a.first", "b.second"}, {"b.second", "a.first"}),
         MergedProfileList{"[Profile0]\nName=first\nIsRelative=1\nPath=a.first\n\n"
                           "[Profile1]\nName=second\nIsRelative=1\nPath=b.second\n\n"
                           "[Profile2]\nName=fresh\nIsRelative=1\nPath=c.fresh\nDefault=1\n\n"
                           "[General]\nStartWithLastProfile=1\nVersion=2\n\n"
                           "[InstallAAAA]\nDefault=a.first\nLocked=1\n\n"
                           "[InstallBBBB]\nDefault=b.second\nLocked=1\n\n"
                           "[InstallCCCC]\nDefault=b.second\nLocked=1\n\n"
                           "[InstallDDDD]\nDefault=b.second\nLocked=1\n\n",
                           "[AAAA]\nDefault=a.first\nLocked=1\n\n[BBBB]\nDefault=b.second\n"
                           "Locked=1\n\n[CCCC]\nDefault=b.second\nLocked=1\n\n[DDDD]\n"
                           "Default=b.second\nLocked=1\n\n",
                           "b.second", false}},
        {"BackupWithoutTheList",
         Input({std::nullopt, kDebianInstalls, ""}, {Fresh("3B6073811A6ABF12"), std::nullopt, ""},
               kDebianFolders, kDebianLastUsed),
         std::nullopt},
        // Firefox never ran here, or the backup goes back where it came
        // from: the backup's own list, as it was.
        {"NothingHereYet",
         Input({kDebian, kDebianInstalls, ""}, {std::nullopt, std::nullopt, ""}, kDebianFolders,
               kDebianLastUsed),
         MergedProfileList{kDebianWritten, kDebianInstalls, "ylojbzti.default-esr", true}},
        {"SameComputer",
         Input({kDebian, kDebianInstalls, ""}, {kDebian, kDebianInstalls, ""}, kDebianFolders,
               kDebianLastUsed),
         MergedProfileList{kDebianWritten, kDebianInstalls, "ylojbzti.default-esr", true}},
        // A profile stored elsewhere is not in the backup: listed when this
        // computer lists it, its install then keeping it; dropped otherwise,
        // its install opening the backup's default.
        {"ProfilesStoredElsewhere",
         Input({kElsewhere, std::nullopt, ""},
               {"[Profile0]\nName=work\nIsRelative=0\nPath=/data/work.profile\n\n[General]\n"
                "StartWithLastProfile=1\nVersion=2\n\n[InstallE7CF176E110C211B]\n"
                "Default=/data/work.profile\nLocked=1\n",
                std::nullopt, ""},
               {"ylojbzti.default-esr"}, {"ylojbzti.default-esr"}),
         MergedProfileList{
             "[Profile0]\nName=default-esr\nIsRelative=1\nPath=ylojbzti.default-esr\n\n"
             "[Profile1]\nName=work\nIsRelative=0\nPath=/data/work.profile\n\n"
             "[General]\nStartWithLastProfile=1\nVersion=2\n\n"
             "[Install3B6073811A6ABF12]\nDefault=ylojbzti.default-esr\nLocked=1\n\n"
             "[InstallE7CF176E110C211B]\nDefault=/data/work.profile\nLocked=1\n\n"
             "[Install1111111111111111]\nDefault=ylojbzti.default-esr\nLocked=1\n\n",
             std::nullopt, "ylojbzti.default-esr", false}},
        // A backup made on Windows, restored on Linux: the profiles folder's
        // own name leaves the paths.
        {"WindowsBackupOnLinux",
         Input({kWindows, kWindowsInstalls, "Profiles/"}, {std::nullopt, std::nullopt, ""},
               kWindowsFolders, {}),
         MergedProfileList{"[Profile0]\nName=default-release\nIsRelative=1\n"
                           "Path=ylojbzti.default-release\n\n"
                           "[Profile1]\nName=default\nIsRelative=1\nPath=p7tcuzx9.default\n"
                           "Default=1\n\n[General]\nStartWithLastProfile=1\nVersion=2\n\n"
                           "[Install308046B0AF4A39CB]\nDefault=ylojbzti.default-release\n"
                           "Locked=1\n\n",
                           "[308046B0AF4A39CB]\nDefault=ylojbzti.default-release\nLocked=1\n\n",
                           "ylojbzti.default-release", false}},
        // A backup from before Firefox 67, or made without installs: its
        // Default=1 profile is the one to open.
        {"NoInstallsInTheBackup",
         Input({"[Profile0]\nName=a\nIsRelative=1\nPath=a.a\n\n[Profile1]\nName=b\nIsRelative=1\n"
                "Path=b.b\nDefault=1\n",
                std::nullopt, ""},
               {Fresh("3B6073811A6ABF12"), std::nullopt, ""}, {"a.a", "b.b"}, {"a.a", "b.b"}),
         MergedProfileList{"[Profile0]\nName=a\nIsRelative=1\nPath=a.a\n\n"
                           "[Profile1]\nName=b\nIsRelative=1\nPath=b.b\nDefault=1\n\n"
                           "[Profile2]\nName=default-esr\nIsRelative=1\n"
                           "Path=nb4kkt2b.default-esr\n\n"
                           "[Profile3]\nName=default\nIsRelative=1\nPath=aylponh9.default\n\n"
                           "[General]\nStartWithLastProfile=1\nVersion=2\n\n"
                           "[Install3B6073811A6ABF12]\nDefault=b.b\nLocked=1\n\n",
                           std::nullopt, "b.b", false}},
    };
    return cases;
}

class ProfileListMergeTable : public testing::TestWithParam<MergeCase> {};

TEST_P(ProfileListMergeTable, MergedListIsWhatFirefoxShouldRead) {
    const MergeCase& merge = GetParam();
    const std::optional<MergedProfileList> merged = MergeProfileLists(merge.input);
    ASSERT_EQ(merged.has_value(), merge.expected.has_value());
    if (!merged)
        return;
    EXPECT_EQ(merged->profiles, merge.expected->profiles);
    EXPECT_EQ(merged->installs, merge.expected->installs);
    EXPECT_EQ(merged->defaultFolder, merge.expected->defaultFolder);
    EXPECT_EQ(merged->sameAsBackup, merge.expected->sameAsBackup);

    // Merging the result with the same backup again changes nothing more.
    ProfileListMerge again = merge.input;
    again.here = {merged->profiles, merged->installs, merge.input.here.prefix};
    const std::optional<MergedProfileList> twice = MergeProfileLists(again);
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->profiles, merged->profiles);
    EXPECT_EQ(twice->installs, merged->installs);
}

INSTANTIATE_TEST_SUITE_P(Lists, ProfileListMergeTable, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<MergeCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
