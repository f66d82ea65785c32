// Firefox's list of profiles through the Backup and Restore buttons, with
// the real 7-Zip and the Firefox fixture (Linux, where the list lies in the
// profiles folder): the question about profiles a backup leaves out, the
// list merged for a computer whose Firefox made a profile of its own, a
// backup made on Windows, and the question about a newer Firefox's profiles.
#include "FakeForm.h"
#include "FileTree.h"
#include "Sandbox.h"
#include "flows/FormFlows.h"
#include "firefox/IniFile.h"
#include "flows/Texts.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using kit::FakeForm;
using flows::BoxButton;
using flows::BoxKind;

namespace texts = flows::texts;

namespace {

// Folder of the fixture's profile that the backup's list opens, as the Default values expected
// after the merge show.
constexpr char kRestored[] = "ylojbzti.default-esr";

// Presses Backup; Confirm boxes get `answer`.
FakeForm Backup(const kit::Sandbox& sandbox, const fs::path& file, BoxButton answer) {
    // The one fake form is passed for both of the flow's first two parameters; it holds the
    // controls and also records the boxes and the child processes. It is returned so that the test
    // can look at them after the press.
    FakeForm form;
    form.yesNoAnswer = answer;
    form.SetText("BackupFileEdit", file.u16string());
    flows::BackupButtonClick(form, form, sandbox.AppPath(), sandbox.ProfilesText());
    return form;
}

// Presses Restore; Confirm boxes get `answer`.
FakeForm Restore(const kit::Sandbox& sandbox, const fs::path& file, BoxButton answer) {
    FakeForm form;
    form.SetActivePage(1);
    // The answer is captured by value because the returned form, with this function inside it,
    // outlives the call. Boxes that are no question get OK.
    form.answerer = [answer](const kit::ShownBox& box) {
        return box.kind == BoxKind::Confirmation ? answer : BoxButton::OK;
    };
    form.SetText("RestoreFileEdit", file.u16string());
    flows::RestoreButtonClick(form, form, sandbox.AppPath(), sandbox.ProfilesText());
    return form;
}

// Makes the parent folders first, so a test can write into a profile that does not exist yet;
// folders already there are left as they are.
void Write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    kit::WriteFile(file, text);
}

// Reads the whole file and writes it back with the text at its end, so the sections already in the
// list stay in front of the new ones.
void AppendTo(const fs::path& file, const std::string& text) {
    Write(file, kit::Contents(file) + text);
}

firefox::IniFile Ini(const fs::path& file) {
    return firefox::ParseIni(kit::Contents(file));
}

TEST(ProfileListFlows, BackupNamesProfilesStoredElsewhereAndGoesOnOnlyOnYes) {
    kit::Sandbox sandbox;
    ASSERT_TRUE(sandbox.UnpackFixture());
    // Both folders lie in the sandbox but outside its profiles folder, which is what makes them
    // "elsewhere".
    const fs::path work = sandbox.File("data/work.profile");
    const fs::path linked = sandbox.File("data/linked");
    Write(work / "prefs.js", "// work\n");
    Write(linked / "prefs.js", "// linked\n");
    fs::create_directory_symlink(linked, sandbox.profiles / "linked.profile");
    // Named: a profile elsewhere, and one whose folder here is a link to
    // elsewhere (the backup holds the link only). Not named: a profile
    // that is nowhere, and one given by its full path inside.
    AppendTo(sandbox.profiles / "profiles.ini",
             "[Profile2]\nName=work\nIsRelative=0\nPath=" + work.string() +
                 "\n\n[Profile3]\nName=linked\nIsRelative=1\nPath=linked.profile\n\n"
                 "[Profile4]\nName=gone\nIsRelative=0\nPath=" +
                 sandbox.File("data/gone").string() +
                 "\n\n[Profile5]\nName=inside\nIsRelative=0\nPath=" +
                 (sandbox.profiles / kRestored).string() + "\n");
    // One line per profile, in the order of the list. The linked profile is named by its path
    // inside the profiles folder, not by the folder that the link leads to.
    const std::u16string question = texts::ProfilesElsewhereQuestion(
        texts::ProfileStoredElsewhere(u"work", work.u16string()) + u"\n" +
        texts::ProfileStoredElsewhere(u"linked",
                                      (sandbox.profiles / "linked.profile").u16string()));
    const fs::path file = sandbox.File("backup.cvn");

    // No is pressed first, while no backup file exists, so that a file found afterwards could only
    // come from this press.
    const FakeForm no = Backup(sandbox, file, BoxButton::No);
    ASSERT_EQ(no.boxes.size(), 1u);
    EXPECT_EQ(no.boxes[0].kind, BoxKind::Confirmation);
    EXPECT_EQ(no.boxes[0].text, question);
    EXPECT_EQ(no.boxes[0].buttons, BoxButton::Yes | BoxButton::No);
    // The question comes before the archiver is started: after No there has been no child process
    // and there is no file.
    EXPECT_TRUE(no.children.empty());
    EXPECT_FALSE(fs::exists(file));

    const FakeForm yes = Backup(sandbox, file, BoxButton::Yes);
    EXPECT_EQ(yes.BoxTexts(), (std::vector<std::u16string>{question, texts::kBackupDone}));
    // The link itself is an entry of the archive, although the question named its profile as
    // stored elsewhere.
    EXPECT_TRUE(kit::ArchiveEntries(sandbox.Archiver(), file).contains("linked.profile"));
}

// The backup of one computer restored on another whose Firefox, installed
// in another folder, has started once and made its own profiles.
TEST(ProfileListFlows, RestoreOnAnotherComputerOpensTheBackupsProfile) {
    kit::Sandbox sandbox;
    ASSERT_TRUE(sandbox.UnpackFixture());
    // Read before anything is restored, for the byte-by-byte comparison with the first restore.
    const std::string backupList = kit::Contents(sandbox.profiles / "profiles.ini");
    const fs::path file = sandbox.File("backup.cvn");
    ASSERT_EQ(Backup(sandbox, file, BoxButton::Yes).BoxTexts(),
              std::vector<std::u16string>{texts::kBackupDone});

    // Where Firefox never ran, the backup's own list, as it was.
    sandbox.UseHome(sandbox.File("unused-home"));
    // The new home has no profiles folder, so the question about making it comes first and Yes
    // lets the restore go on. With no local list to merge, the backup's list must arrive
    // unaltered.
    EXPECT_EQ(
        Restore(sandbox, file, BoxButton::Yes).BoxTexts(),
        (std::vector<std::u16string>{texts::CreateProfilesFolderQuestion(sandbox.ProfilesText()),
                                     texts::kRestoreDone}));
    EXPECT_EQ(kit::Contents(sandbox.profiles / "profiles.ini"), backupList);

    // A third home plays the computer where Firefox has already run: another install section, two
    // profiles of its own, and its default locked to one of them.
    sandbox.UseHome(sandbox.File("new-home"));
    Write(sandbox.profiles / "profiles.ini",
          "[Install4D31342ACFEC1610]\nDefault=nb4kkt2b.default-esr\nLocked=1\n\n"
          "[Profile1]\nName=default\nIsRelative=1\nPath=aylponh9.default\nDefault=1\n\n"
          "[Profile0]\nName=default-esr\nIsRelative=1\nPath=nb4kkt2b.default-esr\n\n"
          "[General]\nStartWithLastProfile=1\nVersion=2\n");
    Write(sandbox.profiles / "installs.ini",
          "[4D31342ACFEC1610]\nDefault=nb4kkt2b.default-esr\nLocked=1\n");
    // A file in each folder makes the folder exist, which the is_directory check on the merged
    // list relies on.
    Write(sandbox.profiles / "nb4kkt2b.default-esr" / "times.json", "{}");
    Write(sandbox.profiles / "aylponh9.default" / "times.json", "{}");

    // The answer is No, so any question would have shown up as a box or stopped the restore; the
    // single closing box proves that none was asked.
    EXPECT_EQ(Restore(sandbox, file, BoxButton::No).BoxTexts(),
              std::vector<std::u16string>{texts::kRestoreDone});
    const firefox::IniFile list = Ini(sandbox.profiles / "profiles.ini");
    std::set<std::string> listed;
    std::set<std::string> opened;
    for (const firefox::IniSection& section : list.sections) {
        if (section.name.starts_with("Profile")) {
            listed.insert(section.Get("Path").value_or("?"));
            // A section without a Path yields "?", which is no folder here, so the check fails
            // instead of reading an empty optional.
            EXPECT_TRUE(fs::is_directory(sandbox.profiles / section.Get("Path").value_or("?")));
        } else if (section.name.starts_with("Install")) {
            opened.insert(section.name + "=" + section.Get("Default").value_or("?"));
        }
    }
    // Two profiles from the backup and two local ones make four. A set is compared because the
    // order and the numbers of the sections do not matter here.
    EXPECT_EQ(listed, (std::set<std::string>{kRestored, "p7tcuzx9.default", "nb4kkt2b.default-esr",
                                             "aylponh9.default"}));
    // Both installations now open the backup's profile. The local one had nb4kkt2b.default-esr as
    // its default; that profile stays listed but is no longer the one opened.
    EXPECT_EQ(opened, (std::set<std::string>{"Install3B6073811A6ABF12=ylojbzti.default-esr",
                                             "Install4D31342ACFEC1610=ylojbzti.default-esr"}));
    // The same defaults stand in installs.ini, where the section name is the bare hash without
    // "Install", so the two files must agree after the merge.
    const firefox::IniFile installs = Ini(sandbox.profiles / "installs.ini");
    EXPECT_EQ(installs.Get("3B6073811A6ABF12", "Default"), kRestored);
    EXPECT_EQ(installs.Get("4D31342ACFEC1610", "Default"), kRestored);

    // Once more: nothing further changes.
    const std::string merged = kit::Contents(sandbox.profiles / "profiles.ini");
    // The local list now already holds what the backup brings. Merging again must find those
    // entries and add none, down to the same bytes.
    EXPECT_EQ(Restore(sandbox, file, BoxButton::No).BoxTexts(),
              std::vector<std::u16string>{texts::kRestoreDone});
    EXPECT_EQ(kit::Contents(sandbox.profiles / "profiles.ini"), merged);
}

TEST(ProfileListFlows, ABackupMadeOnWindowsTakesThisSystemsLayout) {
    kit::Sandbox sandbox;
    const fs::path made = sandbox.File("windows/Profiles");
    Write(made / "ylojbzti.default-release" / "prefs.js", "// prefs\n");
    // On Windows the list lies one level above the profiles, so its paths begin with Profiles/ and
    // the backup carries it in a folder of its own. The lines end in CR LF.
    Write(made / ".corvane-profile-list" / "profiles.ini",
          "[Profile0]\r\nName=default-release\r\nIsRelative=1\r\n"
          "Path=Profiles/ylojbzti.default-release\r\nDefault=1\r\n\r\n[General]\r\n"
          "StartWithLastProfile=1\r\nVersion=2\r\n\r\n[Install308046B0AF4A39CB]\r\n"
          "Default=Profiles/ylojbzti.default-release\r\nLocked=1\r\n");
    Write(made / ".corvane-profile-list" / "installs.ini",
          "[308046B0AF4A39CB]\r\nDefault=Profiles/ylojbzti.default-release\r\nLocked=1\r\n");
    const fs::path file = sandbox.File("windows.cvn");
    // The archive is made by 7-Zip directly, because a backup through the button would take this
    // system's layout. The pattern names the contents of the folder, so the profile and the list
    // folder lie at the top of the archive.
    const kit::ProgramRun archived = kit::RunProgram(
        sandbox.Archiver(), {u"a", u"-t7z", u"--", file.u16string(), (made / "*").u16string()});
    ASSERT_EQ(archived.exitCode, 0) << archived.output;

    EXPECT_EQ(
        Restore(sandbox, file, BoxButton::Yes).BoxTexts(),
        (std::vector<std::u16string>{texts::CreateProfilesFolderQuestion(sandbox.ProfilesText()),
                                     texts::kRestoreDone}));
    // The prefix is gone from Path and Default alike: Profiles/ylojbzti.default-release becomes
    // ylojbzti.default-release, relative to a list inside the profiles folder. Lines end in LF,
    // and a blank line follows the last section too.
    EXPECT_EQ(kit::Contents(sandbox.profiles / "profiles.ini"),
              "[Profile0]\nName=default-release\nIsRelative=1\nPath=ylojbzti.default-release\n"
              "Default=1\n\n[General]\nStartWithLastProfile=1\nVersion=2\n\n"
              "[Install308046B0AF4A39CB]\nDefault=ylojbzti.default-release\nLocked=1\n\n");
    EXPECT_EQ(kit::Contents(sandbox.profiles / "installs.ini"),
              "[308046B0AF4A39CB]\nDefault=ylojbzti.default-release\nLocked=1\n\n");
    // The list folder is only the carrier inside the archive; left behind, it would lie among the
    // profiles.
    EXPECT_FALSE(fs::exists(sandbox.profiles / ".corvane-profile-list"));
}

// The installed Firefox that the local profile was last used by is
// version 9000.1 (no real one is as new).
TEST(ProfileListFlows, ProfilesOfANewerFirefoxAreAskedAboutDefaultNo) {
    kit::Sandbox sandbox;
    ASSERT_TRUE(sandbox.UnpackFixture());
    const fs::path install = sandbox.File("firefox-9000");
    Write(install / "application.ini", "[App]\nName=Firefox\nVersion=9000.1\n");
    const fs::path compatibility = sandbox.profiles / kRestored / "compatibility.ini";
    // Rewrites the profile's compatibility.ini. Only the part of LastVersion before the underscore
    // is the version, so 9999.0_20990101000000/20990101000000 counts as 9999.0. LastPlatformDir
    // leads to the application.ini written above.
    const auto lastUsedBy = [&](const std::string& version) {
        Write(compatibility,
              "[Compatibility]\nLastVersion=" + version +
                  "_20990101000000/20990101000000\nLastPlatformDir=" + install.string() + "\n");
    };
    const fs::path newer = sandbox.File("newer.cvn");
    const fs::path older = sandbox.File("older.cvn");
    // The stamp goes in before each backup, since the archive takes the file as it is at that
    // moment. The last stamp makes the local profile match the installed 9000.1.
    lastUsedBy("9999.0");
    ASSERT_EQ(Backup(sandbox, newer, BoxButton::Yes).BoxTexts(),
              std::vector<std::u16string>{texts::kBackupDone});
    lastUsedBy("1.0");
    ASSERT_EQ(Backup(sandbox, older, BoxButton::Yes).BoxTexts(),
              std::vector<std::u16string>{texts::kBackupDone});
    lastUsedBy("9000.1");
    const kit::FileTree before = kit::Snapshot(sandbox.profiles);

    // 9999.0 in the backup is above the installed 9000.1, so the question comes, and No must end
    // the press before anything in the profiles folder changes.
    const FakeForm no = Restore(sandbox, newer, BoxButton::No);
    ASSERT_EQ(no.boxes.size(), 1u);
    EXPECT_EQ(no.boxes[0].kind, BoxKind::Confirmation);
    EXPECT_EQ(no.boxes[0].text, texts::NewerProfilesQuestion(u"9999.0", u"9000.1"));
    EXPECT_EQ(no.boxes[0].buttons, BoxButton::Yes | BoxButton::No | BoxButton::DefaultNo);
    EXPECT_EQ(no.Text("RestoreLabel"), texts::kStopped); // their choice, no failure
    EXPECT_EQ(kit::Difference(before, kit::Snapshot(sandbox.profiles)), "");

    // 1.0 is below 9000.1, so no question comes even though No stands ready. This restore also
    // puts 1.0 into the local compatibility.ini, yet the next question still names 9000.1: that
    // number comes from the installation, not from LastVersion.
    EXPECT_EQ(Restore(sandbox, older, BoxButton::No).BoxTexts(),
              std::vector<std::u16string>{texts::kRestoreDone});
    EXPECT_EQ(Restore(sandbox, newer, BoxButton::Yes).BoxTexts(),
              (std::vector<std::u16string>{texts::NewerProfilesQuestion(u"9999.0", u"9000.1"),
                                           texts::kRestoreDone}));
    // After Yes the backup's own compatibility.ini is in place, with the newer version in it.
    EXPECT_TRUE(kit::Contents(compatibility).starts_with("[Compatibility]\nLastVersion=9999.0_"));
}

} // namespace
