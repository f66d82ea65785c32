// Which profiles folder the program backs up and restores when a home holds
// several: the one Firefox used last, shown before anything is pressed, with
// every folder's locks guarded and a question when the choice is in doubt.
#include "FakeForm.h"
#include "FileTree.h"
#include "HeldLock.h"
#include "Sandbox.h"
#include "flows/FormFlows.h"
#include "flows/Checks.h"
#include "flows/FormFront.h"
#include "firefox/ProfilesFolderChoice.h"
#include "flows/Texts.h"
#include "platform/Locations.h"

#include <gtest/gtest.h>

namespace texts = flows::texts;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr char kLegacy[] = ".mozilla/firefox";
constexpr char kXdg[] = ".config/mozilla/firefox";
constexpr char kSnap[] = "snap/firefox/common/.mozilla/firefox";
constexpr char kFlatpakXdg[] = ".var/app/org.mozilla.firefox/config/mozilla/firefox";
constexpr char kSnapXdg[] = "snap/firefox/common/.config/mozilla/firefox";

// A profiles folder whose every file and profile was last changed `age` ago.
struct Folder {
    const char* path;
    std::chrono::hours age;
    bool withProfiles = true; // false: the folder alone, without profiles.ini
};

struct HomeCase {
    const char* name;
    std::vector<Folder> folders;
    const char* chosen;
    bool inDoubt; // another folder's profiles changed within a day
};

void PrintTo(const HomeCase& home, std::ostream* out) {
    *out << home.name;
}

void SetAge(const fs::path& path, std::chrono::hours age) {
    fs::last_write_time(path, fs::file_time_type::clock::now() - age);
}

void MakeFolder(const fs::path& home, const Folder& folder) {
    const fs::path root = home / folder.path;
    fs::create_directories(root);
    if (folder.withProfiles) {
        const fs::path profile = root / "abcd1234.default-release";
        fs::create_directories(profile);
        kit::WriteFile(root / "profiles.ini", "[Profile0]\nPath=abcd1234.default-release\n");
        kit::WriteFile(profile / "prefs.js", "// prefs\n");
        kit::WriteFile(profile / "places.sqlite", "");
        for (const fs::path& file :
             {profile / "prefs.js", profile / "places.sqlite", profile, root / "profiles.ini"})
            SetAge(file, folder.age);
    }
    SetAge(root, folder.age);
}

class ProfilesFolders : public testing::TestWithParam<HomeCase> {
protected:
    std::u16string In(const char* path) const { return (sandbox.home / path).u16string(); }

    kit::Sandbox sandbox;
    kit::FakeForm form;
};

TEST_P(ProfilesFolders, TheFolderUsedLastIsChosenShownAndGuarded) {
    const HomeCase& home = GetParam();
    fs::remove_all(sandbox.profiles); // the sandbox's own XDG folder is one of the cases
    for (const Folder& folder : home.folders)
        MakeFolder(sandbox.home, folder);

    const std::u16string chosen = flows::ProfilesFolderAtStart(form);
    EXPECT_EQ(chosen, In(home.chosen));
    for (const char* label : {"BackupLabel", "RestoreLabel"})
        EXPECT_EQ(form.Text(label), texts::ProfilesFolderShown(In(home.chosen))) << label;
    EXPECT_TRUE(form.boxes.empty()); // start-up asks nothing

    EXPECT_EQ(firefox::RivalFolders(chosen, platform::ProfilesFolderCandidates()).empty(),
              !home.inDoubt);

    // A running Firefox in any of the folders stops a backup of the chosen one.
    flows::FormFront front(form);
    EXPECT_FALSE(flows::BrowserRunning(front, chosen));
    for (const Folder& folder : home.folders) {
        if (!folder.withProfiles)
            continue;
        SCOPED_TRACE(folder.path);
        const kit::HeldLock running(
            kit::ProfileLockFile(sandbox.home / folder.path / "abcd1234.default-release"));
        form.boxes.clear();
        EXPECT_TRUE(flows::BrowserRunning(front, chosen));
        EXPECT_EQ(form.BoxTexts(), std::vector<std::u16string>{texts::kCloseFirefox});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Homes, ProfilesFolders,
    testing::Values(
        HomeCase{"LegacyOnly", {{kLegacy, 2h}}, kLegacy, false},
        HomeCase{"XdgOnly", {{kXdg, 2h}}, kXdg, false},
        // Both used on the same day: the newer wins, and the choice is in doubt.
        HomeCase{"LegacyAndXdg", {{kLegacy, 5h}, {kXdg, 2h}}, kXdg, true},
        HomeCase{"StaleLegacyBesideFresherSnap", {{kLegacy, 24h * 90}, {kSnap, 1h}}, kSnap, false},
        // An empty legacy folder holds no profiles and hides nothing.
        HomeCase{"FlatpakXdg", {{kLegacy, 1h, false}, {kFlatpakXdg, 3h}}, kFlatpakXdg, false},
        HomeCase{"SnapXdgBesideOlderXdg", {{kXdg, 30h}, {kSnapXdg, 3h}}, kSnapXdg, false},
        // No profiles anywhere: the first existing folder, as before.
        HomeCase{"NoProfilesYet", {{kSnap, 1h, false}}, kSnap, false}),
    [](const testing::TestParamInfo<HomeCase>& info) { return std::string(info.param.name); });

TEST(ProfilesFolderChoice, ATieGoesToTheEarlierCandidate) {
    kit::Sandbox sandbox;
    const auto now = fs::file_time_type::clock::now();
    for (const char* path : {kLegacy, kXdg}) {
        MakeFolder(sandbox.home, {path, 1h});
        for (const auto& entry : fs::recursive_directory_iterator(sandbox.home / path))
            fs::last_write_time(entry.path(), now);
        fs::last_write_time(sandbox.home / path, now);
    }
    EXPECT_EQ(firefox::ChooseProfilesFolder(), (sandbox.home / kLegacy).u16string());
}

// In doubt, a backup and a restore each ask before anything runs, naming the
// chosen folder; No leaves everything as it was.
TEST(ProfilesFolderChoice, InDoubtBackupAndRestoreAskFirst) {
    kit::Sandbox sandbox;
    fs::remove_all(sandbox.profiles);
    MakeFolder(sandbox.home, {kLegacy, 20h});
    MakeFolder(sandbox.home, {kSnap, 1h});
    const std::u16string chosen = (sandbox.home / kSnap).u16string();
    const std::u16string other = (sandbox.home / kLegacy).u16string();
    const kit::FileTree before = kit::Snapshot(sandbox.home);

    struct Press {
        int page;
        const char* edit;
        std::u16string question;
    };
    const std::u16string doubt = u"Firefox has used its profiles in more than one folder within "
                                 u"a day:\n\"" +
                                 chosen + u"\"\n\"" + other + u"\"\n";
    kit::WriteFile(sandbox.File("old.cvn"), "not a backup, never read");
    for (const Press& press :
         {Press{0, "BackupFileEdit", doubt + u"Back up the profiles in \"" + chosen + u"\"?"},
          Press{1, "RestoreFileEdit", doubt + u"Restore the backup into \"" + chosen + u"\"?"}}) {
        kit::FakeForm form;
        form.SetActivePage(press.page);
        form.SetText(press.edit, sandbox.File(press.page == 0 ? "new.cvn" : "old.cvn").u16string());
        if (press.page == 0)
            flows::BackupButtonClick(form, form, sandbox.AppPath(), chosen);
        else
            flows::RestoreButtonClick(form, form, sandbox.AppPath(), chosen);
        ASSERT_EQ(form.boxes.size(), 1u);
        EXPECT_EQ(form.boxes[0].kind, flows::BoxKind::Confirmation);
        EXPECT_EQ(form.boxes[0].text, press.question);
        EXPECT_TRUE(form.children.empty()); // No: the archiver never ran
    }
    EXPECT_FALSE(fs::exists(sandbox.File("new.cvn")));
    EXPECT_EQ(kit::Difference(before, kit::Snapshot(sandbox.home)), "");
}

} // namespace
