// Firefox's list of profiles in the Windows layout, under Wine: profiles.ini
// and installs.ini one folder up from the profiles folder. A backup carries
// them; a restore into a new Windows home, whose list names only the fresh
// profile its Firefox made, lists the restored profiles and points every
// install to the backup's. And the registry's Firefox versions.
#include "FakeForm.h"
#include "FileTree.h"
#include "Sandbox.h"
#include "flows/FormFlows.h"
#include "firefox/IniFile.h"
#include "flows/Texts.h"
#include "platform/windows/FirefoxRegistry.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <regex>

namespace fs = std::filesystem;
namespace texts = flows::texts;

namespace {

constexpr char kHash[] = "308046B0AF4A39CB";      // C:\Program Files\Mozilla Firefox
constexpr char kOtherHash[] = "E7CF176E110C211B"; // a second Firefox, elsewhere
constexpr char kRestored[] = "Profiles/ylojbzti.default-esr";

void Write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    kit::WriteFile(file, text);
}

// The fixture's list (Linux's, in the profiles folder) moved one folder up
// as Firefox on Windows keeps it, for the Firefox in Program Files.
void ListOneFolderUp(const kit::Sandbox& sandbox) {
    const fs::path up = sandbox.profiles.parent_path();
    for (const char* name : {"profiles.ini", "installs.ini"}) {
        std::string text = kit::Contents(sandbox.profiles / name);
        text = std::regex_replace(text, std::regex("(Path|Default)=([a-z0-9])"), "$1=Profiles/$2");
        text = std::regex_replace(text, std::regex("3B6073811A6ABF12"), kHash);
        Write(up / name, text);
        fs::remove(sandbox.profiles / name);
    }
}

firefox::IniFile Ini(const fs::path& file) {
    return firefox::ParseIni(kit::Contents(file));
}

TEST(WindowsProfileList, RestoreIntoANewHomeOpensTheBackupsProfile) {
    kit::Sandbox sandbox;
    ASSERT_TRUE(sandbox.UnpackFixture());
    ListOneFolderUp(sandbox);
    // Left by an older restore of a backup with the list: the fresh copy
    // takes its place in the new backup.
    Write(sandbox.profiles / ".corvane-profile-list" / "profiles.ini", "stale");
    const fs::path file = sandbox.File("backup.cvn");
    kit::FakeForm backup;
    backup.SetText("BackupFileEdit", file.u16string());
    flows::BackupButtonClick(backup, backup, sandbox.AppPath(), sandbox.ProfilesText());
    ASSERT_EQ(backup.BoxTexts(), std::vector<std::u16string>{texts::kBackupDone});
    const std::set<fs::path> entries = kit::ArchiveEntries(sandbox.Archiver(), file);
    EXPECT_TRUE(entries.contains(fs::path(".corvane-profile-list") / "profiles.ini"));
    EXPECT_TRUE(entries.contains(fs::path(".corvane-profile-list") / "installs.ini"));

    // A new home: Firefox made its own profile, which its two installs open.
    sandbox.UseHome(sandbox.File("new-home"));
    const fs::path up = sandbox.profiles.parent_path();
    Write(sandbox.profiles / "nb4kkt2b.default-release" / "times.json", "{}");
    const std::string fresh = "Default=Profiles/nb4kkt2b.default-release\nLocked=1\n\n";
    Write(up / "profiles.ini", "[Profile0]\nName=default-release\nIsRelative=1\n"
                               "Path=Profiles/nb4kkt2b.default-release\nDefault=1\n\n"
                               "[General]\nStartWithLastProfile=1\nVersion=2\n\n[Install" +
                                   std::string(kHash) + "]\n" + fresh + "[Install" + kOtherHash +
                                   "]\n" + fresh);
    Write(up / "installs.ini",
          "[" + std::string(kHash) + "]\n" + fresh + "[" + kOtherHash + "]\n" + fresh);

    kit::FakeForm restore;
    restore.SetActivePage(1);
    restore.SetText("RestoreFileEdit", file.u16string());
    flows::RestoreButtonClick(restore, restore, sandbox.AppPath(), sandbox.ProfilesText());
    ASSERT_EQ(restore.BoxTexts(), std::vector<std::u16string>{texts::kRestoreDone});

    std::set<std::string> listed;
    std::set<std::string> opened;
    for (const firefox::IniSection& section : Ini(up / "profiles.ini").sections) {
        if (section.name.starts_with("Profile")) {
            const std::string path = section.Get("Path").value_or("?");
            listed.insert(path);
            EXPECT_TRUE(fs::is_directory(up / path)) << path;
        } else if (section.name.starts_with("Install")) {
            opened.insert(section.name + "=" + section.Get("Default").value_or("?"));
        }
    }
    EXPECT_EQ(listed, (std::set<std::string>{kRestored, "Profiles/p7tcuzx9.default",
                                             "Profiles/nb4kkt2b.default-release"}));
    EXPECT_EQ(opened,
              (std::set<std::string>{"Install" + std::string(kHash) + "=" + kRestored,
                                     "Install" + std::string(kOtherHash) + "=" + kRestored}));
    const firefox::IniFile installs = Ini(up / "installs.ini");
    EXPECT_EQ(installs.Get(kHash, "Default"), kRestored);
    EXPECT_EQ(installs.Get(kOtherHash, "Default"), kRestored);
    EXPECT_FALSE(fs::exists(sandbox.profiles / ".corvane-profile-list"));
    EXPECT_FALSE(fs::exists(sandbox.profiles / "profiles.ini"));
}

// A key of the test's own under HKEY_CURRENT_USER stands for SOFTWARE\Mozilla.
TEST(WindowsProfileList, RegisteredFirefoxVersions) {
    const std::wstring name = L"Software\\CorvaneTest-" + std::to_wstring(GetCurrentProcessId());
    HKEY mozilla = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &mozilla, nullptr),
              ERROR_SUCCESS);
    const auto entry = [mozilla](const wchar_t* key, const wchar_t* version) {
        HKEY made = nullptr;
        RegCreateKeyExW(mozilla, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &made, nullptr);
        if (version)
            RegSetValueExW(made, L"CurrentVersion", 0, REG_SZ,
                           reinterpret_cast<const BYTE*>(version),
                           DWORD((wcslen(version) + 1) * sizeof(wchar_t)));
        RegCloseKey(made);
    };
    entry(L"Mozilla Firefox", L"128.5.0 ESR (x64 en-US)");
    entry(L"Mozilla Firefox 128.5.0", nullptr); // the version's own key: no CurrentVersion
    entry(L"Firefox Nightly", L"135.0a1 (x64 en-US)");
    entry(L"Mozilla Thunderbird", L"115.0 (x64 en-US)");
    std::vector<std::string> versions = platform::FirefoxVersionsUnder(mozilla);
    RegCloseKey(mozilla);
    RegDeleteTreeW(HKEY_CURRENT_USER, name.c_str());
    std::sort(versions.begin(), versions.end());
    EXPECT_EQ(versions, (std::vector<std::string>{"128.5.0", "135.0a1"}));
}

} // namespace
