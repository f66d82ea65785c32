// The Restore button's flow against the fake form, with the real 7-Zip and
// the real Firefox profiles fixture: the refusals in their order, the lock
// and unlock, the round trip, passwords and names.

#include "FakeForm.h"
#include "FileTree.h"
#include "HeldLock.h"
#include "Sandbox.h"
#include "archiver/ArchiverRun.h"
#include "flows/FormFlows.h"
#include "flows/FailureReasons.h"
#include "flows/Texts.h"
#include "platform/FailurePoint.h"
#include "platform/Paths.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;
using kit::FakeForm;
using flows::BoxButton;
using flows::BoxButtons;
using flows::BoxKind;

namespace texts = flows::texts;

namespace {

// Held as std::u16string so that std::vector{kRestoreDone} deduces a vector of strings, the type
// that BoxTexts() is compared with.
const std::u16string kBackupDone = texts::kBackupDone;
const std::u16string kRestoreDone = texts::kRestoreDone;
const std::u16string kCannotRestore = texts::kCannotRestore;

// Backs the sandbox's profiles folder up through the Backup page.
void Backup(FakeForm& form, const kit::Sandbox& sandbox, const fs::path& name,
            const std::u16string& password = {}, const std::vector<const char*>& unticked = {}) {
    // Boxes of an earlier press would break the comparison with the single closing box below.
    form.boxes.clear();
    form.SetActivePage(0);
    form.yesNoAnswer = BoxButton::Yes;
    form.SetText("BackupFileEdit", name.u16string());
    // The helper sets the controls directly and no click handler runs, so the password boxes must
    // be enabled by hand along with the tick. An empty password means a backup without one.
    form.SetChecked("BackupPasswordCheckBox", !password.empty());
    form.SetEnabled("BackupPasswordEdit1", !password.empty());
    form.SetEnabled("BackupPasswordEdit2", !password.empty());
    form.SetText("BackupPasswordEdit1", password);
    form.SetText("BackupPasswordEdit2", password);
    for (const char* item : unticked)
        form.SetChecked(item, false);
    flows::BackupButtonClick(form, form, sandbox.AppPath(), sandbox.ProfilesText());
    // ASSERT_EQ needs a function returning void, and on failure it leaves this helper, not the
    // test that called it.
    ASSERT_EQ(form.BoxTexts(), std::vector{kBackupDone});
    // The restore that follows is judged by its own boxes, so those of the backup go.
    form.boxes.clear();
    form.enabledCalls.clear();
}

// Types the name and the password on the Restore page and presses Restore.
void Restore(FakeForm& form, const kit::Sandbox& sandbox, const std::u16string& name,
             const std::u16string& password = {}) {
    // Page 1 is the Restore page. As in the backup helper, an empty password leaves the box
    // unticked and its edit disabled.
    form.SetActivePage(1);
    form.SetText("RestoreFileEdit", name);
    form.SetChecked("RestorePasswordCheckBox", !password.empty());
    form.SetEnabled("RestorePasswordEdit", !password.empty());
    form.SetText("RestorePasswordEdit", password);
    form.enabledCalls.clear();
    flows::RestoreButtonClick(form, form, sandbox.AppPath(), sandbox.ProfilesText());
}

// Changes the profiles folder: one file altered, one deleted, one profile gone.
void ChangeProfiles(const kit::Sandbox& sandbox) {
    // The three changes differ in kind, so a restore has to overwrite a file, bring back a deleted
    // one and rebuild a whole folder. The same state also shows whether a failed restore left
    // things alone.
    kit::WriteFile(sandbox.profiles / "profiles.ini", "changed");
    fs::remove(sandbox.profiles / "ylojbzti.default-esr" / "prefs.js");
    fs::remove_all(sandbox.profiles / "p7tcuzx9.default");
}

// Each entry of the archive is back as it was in the original.
void ExpectEntriesRestored(const std::set<fs::path>& entries, const kit::FileTree& original,
                           const kit::FileTree& restored) {
    // Without this, an archive that could not be listed would pass, because the loop would have
    // nothing to compare.
    ASSERT_FALSE(entries.empty());
    for (const fs::path& entry : entries) {
        // The entry is looked up in both trees before the comparison: missing after the restore
        // and missing in the original are different failures, and at() would throw on the second.
        const auto found = restored.find(entry);
        ASSERT_NE(found, restored.end()) << kit::Printable(entry);
        ASSERT_TRUE(original.contains(entry)) << kit::Printable(entry);
        EXPECT_TRUE(original.at(entry) == found->second) << kit::Printable(entry);
    }
}

// One row of the refusal table: what is typed, the one box expected, and what the edits hold
// afterwards. The placeholders are filled in when the test runs, since the sandbox's folder is not
// known before.
struct Refusal {
    const char* name;
    std::u16string typed; // %1: the sandbox folder
    std::u16string fileAfter;
    BoxKind kind;
    std::u16string text; // %1 as above, %2 the profiles folder
    BoxButtons buttons = BoxButton::No;
    // No value leaves the password box unticked, which is not the same as a ticked box with an
    // empty edit.
    std::optional<std::u16string> password; // ticks the password box
    std::optional<std::u16string> passwordAfter;
    // Runs before the first snapshot, so what it makes does not count as a change. The default
    // does nothing, which leaves the profiles folder missing.
    std::function<void(kit::Sandbox&)> setUp = [](kit::Sandbox&) {};
};

// GoogleTest prints a parameter through this operator; without it a failing row would be shown as
// raw bytes.
std::ostream& operator<<(std::ostream& out, const Refusal& r) {
    return out << r.name;
}

// The least that gets a press past the question about a missing profiles folder: one profile with
// one file.
void MakeProfiles(kit::Sandbox& s) {
    fs::create_directories(s.profiles / "ylojbzti.default-esr");
    kit::WriteFile(s.profiles / "ylojbzti.default-esr" / "prefs.js", "user_pref(\"a\", 1);\n");
}

// The rows follow the order of the checks, and the edits show how far a press got. With Firefox
// open, the file name keeps its blanks, so that check comes before the trimming; with the profiles
// folder missing, the password " a " is untouched too. From the file name's own rules on, the name
// comes back trimmed. The table is a local static, built on first use, so it does not depend on
// the order in which globals are set up.
const std::vector<Refusal>& Refusals() {
    static const std::vector<Refusal> rows = {
        {"BrowserOpen", u"  %1/r.cvn  ", u"  %1/r.cvn  ", BoxKind::Information,
         texts::kCloseFirefox, BoxButton::No, std::nullopt, std::nullopt,
         MakeProfiles}, // the test holds the profile's lock
        {"ProfilesMissingNotToBeMade", u"", u"", BoxKind::Confirmation,
         u"Error, can not find the Firefox profile folder.\nCreate \"%2\" and restore the backup "
         u"into it?",
         BoxButton::Yes | BoxButton::No, u" a ", u" a "}, // the rules have not run
#ifndef _WIN32
        // No Windows name can hold a double quote.
        {"QuoteInProfilesFolder", u" %1/r.cvn", u"%1/r.cvn", BoxKind::Error,
         texts::kProfilesFolderQuote, BoxButton::No, std::nullopt, std::nullopt,
         [](kit::Sandbox& s) {
             // The home moves first, because the profiles must be made in the folder that the
             // sandbox names afterwards.
             s.UseHome(s.File("ho\"me"));
             MakeProfiles(s);
         }},
#endif
        {"NameOfBlanks", u" \t ", u"", BoxKind::Information, texts::kRestoreNoFileName,
         BoxButton::No, std::nullopt, std::nullopt, MakeProfiles},
        {"QuoteInName", u" %1/r\".cvn ", u"%1/r\".cvn", BoxKind::Error, texts::kFileNameQuote,
         BoxButton::No, std::nullopt, std::nullopt, MakeProfiles},
        {"FileMissing", u" %1/none.cvn ", u"%1/none.cvn", BoxKind::Information,
         u"The file \"%1/none.cvn\" not exists.", BoxButton::No, std::nullopt, std::nullopt,
         MakeProfiles},
        {"NameOfAFolder", u"%1/home", u"%1/home", BoxKind::Information,
         u"The file \"%1/home\" not exists.", BoxButton::No, std::nullopt, std::nullopt,
         MakeProfiles},
#ifndef _WIN32
        // The archiver would wait on it for ever.
        {"NameOfAFifo", u"%1/fifo.cvn", u"%1/fifo.cvn", BoxKind::Error,
         u"The file \"%1/fifo.cvn\" is not a regular file, so it is not a backup.", BoxButton::No,
         std::nullopt, std::nullopt,
         [](kit::Sandbox& s) {
             // The profiles are needed here so that the press gets as far as the file. Opening a
             // FIFO for reading blocks until something opens it for writing, so the type must be
             // checked before the archiver starts.
             MakeProfiles(s);
             ::mkfifo(s.File("fifo.cvn").c_str(), 0600);
         }},
#endif
        {"PasswordShortAfterTrim", u"%1/r.cvn", u"%1/r.cvn", BoxKind::Error,
         texts::kRestorePasswordLength, BoxButton::No, u"  ab ", u"ab", MakeProfiles},
        {"PasswordWithQuote", u"%1/r.cvn", u"%1/r.cvn", BoxKind::Error, texts::kPasswordQuote,
         BoxButton::No, u" a\"b ", u"a\"b", MakeProfiles},
        {"ArchiverLibraryMissing", u"%1/r.cvn", u"%1/r.cvn", BoxKind::Error, texts::kReinstall,
         BoxButton::OK, std::nullopt, std::nullopt,
         [](kit::Sandbox& s) {
             MakeProfiles(s);
             // Everything typed in this row is acceptable, so the missing library is what remains
             // to be refused, after the rules for name and password.
             fs::remove(s.ArchiverLibrary());
         }},
    };
    return rows;
}

class RestoreRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(RestoreRefusal, ShowsItsBoxAndChangesNothing) {
    const Refusal& r = GetParam();
    kit::Sandbox sandbox;
    // Comes before any text is filled in, because a row may move the home and with it the profiles
    // folder that %2 stands for.
    r.setUp(sandbox);
    // Replaces the placeholders one by one until none is left. With the sandbox at /tmp/s,
    // "%1/none.cvn" becomes /tmp/s/none.cvn. The text is taken by value, so the row keeps its
    // placeholders.
    const auto fill = [&sandbox](std::u16string text) {
        for (std::size_t at; (at = text.find(u"%1")) != std::u16string::npos;)
            text.replace(at, 2, sandbox.root.path().u16string());
        for (std::size_t at; (at = text.find(u"%2")) != std::u16string::npos;)
            text.replace(at, 2, sandbox.ProfilesText());
#ifdef _WIN32
        std::replace(text.begin(), text.end(), u'/', u'\\'); // as a Windows user types it
#endif
        return text;
    };
    // The file exists in each row, so a row that types it gets past the check for a missing file.
    // It is no archive, and no refusal may depend on that.
    kit::WriteFile(sandbox.File("r.cvn"), "not looked at before the runs");
    // The pointer keeps the lock held to the end of the test. It is taken before the snapshot, so
    // whatever the lock leaves in the profile is in both trees.
    std::unique_ptr<kit::HeldLock> browser;
    if (std::string_view(r.name) == "BrowserOpen")
        browser = std::make_unique<kit::HeldLock>(
            kit::ProfileLockFile(sandbox.profiles / "ylojbzti.default-esr"));

    FakeForm form;
    form.SetActivePage(1);
    form.SetText("RestoreFileEdit", fill(r.typed));
    if (r.password) {
        form.SetChecked("RestorePasswordCheckBox", true);
        form.SetEnabled("RestorePasswordEdit", true);
        form.SetText("RestorePasswordEdit", *r.password);
    }
    // Enabling the password edit above was recorded as well and would look like a lock in the
    // check below.
    form.enabledCalls.clear();
    const kit::FileTree before = kit::Snapshot(sandbox.root.path());

    flows::RestoreButtonClick(form, form, sandbox.AppPath(), sandbox.ProfilesText());

    // The first rule broken ends the press, so there is one box even where several rules would
    // object.
    ASSERT_EQ(form.boxes.size(), 1u) << testing::PrintToString(form.BoxTexts());
    EXPECT_EQ(form.boxes[0].text, fill(r.text));
    EXPECT_EQ(form.boxes[0].kind, r.kind);
    EXPECT_EQ(form.boxes[0].buttons, r.buttons);
    EXPECT_EQ(form.Text("RestoreFileEdit"), fill(r.fileAfter));
    if (r.passwordAfter) {
        EXPECT_EQ(form.Text("RestorePasswordEdit"), *r.passwordAfter);
    }
    EXPECT_TRUE(form.enabledCalls.empty()); // never locked, not for a moment
    EXPECT_EQ(form.Text("RestoreLabel"), u"");
    EXPECT_TRUE(form.children.empty());
    // The whole sandbox is compared, not just the profiles, so a work folder left beside them or a
    // touched backup file would show up.
    EXPECT_EQ(kit::Difference(before, kit::Snapshot(sandbox.root.path())), "");
}

INSTANTIATE_TEST_SUITE_P(Refusals, RestoreRefusal, testing::ValuesIn(Refusals()),
                         [](const auto& info) { return std::string(info.param.name); });

// Gives each test a fresh sandbox with the Firefox profiles unpacked, and a form. The snapshot is
// taken before the test changes anything and stays the measure of what a restore must bring back.
// If unpacking fails, the assertion in SetUp keeps the test body from running.
class RestoreOfFixture : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sandbox_.UnpackFixture());
        original_ = kit::Snapshot(sandbox_.profiles);
    }

    kit::Sandbox sandbox_;
    kit::FileTree original_;
    FakeForm form_;
};

TEST_F(RestoreOfFixture, RoundTrip) {
    const fs::path name = sandbox_.File("profiles.cvn");
    // Items kept in files of their own: the backup holds the profile's files as they are.
    Backup(form_, sandbox_, name, {}, {"SavedPasswordsCheckBox", "ParentLockCheckBox"});
    // Taken from the archive itself, so the test compares with what was really backed up and not
    // with the full original tree.
    const auto entries = kit::ArchiveEntries(sandbox_.Archiver(), name);

    // Everything goes, then comes back from the backup alone.
    fs::remove_all(sandbox_.profiles);
    // An empty folder is put back because a missing one would bring up the question about creating
    // it, and a second box.
    fs::create_directory(sandbox_.profiles);
    // The blanks around the name must be trimmed before it is used, and the edit must show the
    // trimmed name afterwards.
    Restore(form_, sandbox_, u"  " + name.u16string() + u" ");
    EXPECT_EQ(form_.BoxTexts(), std::vector{kRestoreDone});
    ASSERT_FALSE(form_.boxes.empty());
    EXPECT_EQ(form_.boxes[0].kind, BoxKind::Information);
    EXPECT_EQ(form_.Text("RestoreLabel"), texts::kDone);
    EXPECT_EQ(form_.Text("RestoreFileEdit"), name.u16string());

    // What the archive holds comes back exactly: contents, modes, links.
    // Folders that the archive holds only through their contents come back
    // as plain folders.
    const kit::FileTree restored = kit::Snapshot(sandbox_.profiles);
    ExpectEntriesRestored(entries, original_, restored);
    // An archive may list a file without its folders, so each entry's parents are added: a/b/c
    // gives a/b/c, a/b and a, and the relative path then ends in an empty one. Comparing the two
    // sets finds missing files and extra ones alike.
    std::set<fs::path> expectedPaths, restoredPaths;
    for (const auto& entry : entries)
        for (fs::path part = entry; !part.empty(); part = part.parent_path())
            expectedPaths.insert(part);
    for (const auto& [path, entry] : restored)
        restoredPaths.insert(path);
    EXPECT_EQ(kit::Describe(restoredPaths), kit::Describe(expectedPaths));
    // The two items unticked for the backup, key4.db and .parentlock, must be absent, while their
    // neighbours in the same profile come back, the -wal file beside its database included.
    const fs::path profile = "ylojbzti.default-esr";
    for (const char* gone : {"key4.db", ".parentlock"})
        EXPECT_FALSE(restored.contains(profile / gone)) << gone;
    for (const fs::path& kept :
         {profile / "places.sqlite", profile / "places.sqlite-wal", profile / "prefs.js",
          fs::path("p7tcuzx9.default") / "times.json", fs::path("profiles.ini")})
        EXPECT_TRUE(restored.contains(kept)) << kit::Printable(kept);
}

// A file deeper than the old limit of 260 characters, as Firefox's site
// storage goes: 460 characters from the drive to the end of its name.
fs::path DeepFileIn(const fs::path& folder) {
    // Folders are added until the path has at least 400 characters, and the file name fills up the
    // rest. If the folder ends at 420, length is 421 with the separator, the name gets 460 - 421 -
    // 4 = 35 letters, and 421 + 35 + 4 for ".sql" makes 460.
    fs::path deep = platform::ToPath(platform::FromPath(folder)) / "storage" / "default";
    while (platform::FromPath(deep).size() < 400)
        deep /= "https+++www.example.org^partitionKey=%28https%2Cexample.org%29";
    const std::size_t length = platform::FromPath(deep).size() + 1;
    return deep / (std::string(460 - length - 4, 'd') + ".sql");
}

// A file that cannot be opened gives an empty string, so a missing file fails the comparison with
// "deep" without an error of its own.
std::string Contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The restore's work folder beside the profiles folder, in the long form.
fs::path WorkFolderOf(const kit::Sandbox& sandbox) {
    // The folder is a sibling of the profiles folder, hidden by its leading dot on Linux: profiles
    // in "firefox" would give ".firefox.corvane-restore".
    const fs::path profiles = platform::ToPath(sandbox.ProfilesText());
    return profiles.parent_path() /
           (u"." + platform::FromPath(profiles.filename()) + u".corvane-restore");
}

TEST_F(RestoreOfFixture, RoundTripOfAFileDeeperThanTheOldLimit) {
    const fs::path deep = DeepFileIn(sandbox_.profiles / "ylojbzti.default-esr");
    // Makes sure the helper really produced the length that this test is about.
    ASSERT_EQ(platform::FromPath(deep).size(), 460u);
    fs::create_directories(deep.parent_path());
    kit::WriteFile(deep, "deep");
    const fs::path name = sandbox_.File("deep.cvn");
    Backup(form_, sandbox_, name);

    // The path is taken in its long form, since the tree to be removed goes beyond the old limit.
    // The rest of the profile stays, so the restore works on a folder that is partly there.
    fs::remove_all(platform::ToPath(sandbox_.ProfilesText()) / "ylojbzti.default-esr" / "storage");
    Restore(form_, sandbox_, name.u16string());
    EXPECT_EQ(form_.BoxTexts(), std::vector{kRestoreDone});
    EXPECT_EQ(Contents(deep), "deep");
    // The work folder must also be gone after a success, although it held the same deep tree.
    EXPECT_FALSE(fs::exists(WorkFolderOf(sandbox_)));
}

// A restore that fails half-way through a deep tree takes it all back and
// away, and the next one goes through.
TEST_F(RestoreOfFixture, RestoreAfterOneThatFailedInADeepTree) {
    const fs::path deep = DeepFileIn(sandbox_.profiles / "ylojbzti.default-esr");
    fs::create_directories(deep.parent_path());
    kit::WriteFile(deep, "deep");
    const fs::path name = sandbox_.File("deep.cvn");
    Backup(form_, sandbox_, name);
    // The original snapshot does not know the deep file, so the state to come back to is taken
    // again here.
    const kit::FileTree backedUp = kit::Snapshot(sandbox_.profiles);

    // A first restore runs through to count its changes to the disk; the count tells where the
    // middle of a restore lies. It is read before Clear ends the counting.
    platform::FailurePoint::Count();
    Restore(form_, sandbox_, name.u16string());
    const std::uint64_t changes = platform::FailurePoint::Changes();
    platform::FailurePoint::Clear();
    ASSERT_EQ(form_.BoxTexts(), std::vector{kRestoreDone});
    // With more than two changes, half of them is at least one and lies before the last, so the
    // failure falls inside the restore: 40 changes would put it at 20.
    ASSERT_GT(changes, 2u);

    // The profiles must differ from the backup before the failing run. Otherwise a half-done
    // restore could not be told from one that was taken back.
    ChangeProfiles(sandbox_);
    const kit::FileTree changed = kit::Snapshot(sandbox_.profiles);
    form_.boxes.clear();
    platform::FailurePoint::FailAt(changes / 2, std::make_error_code(std::errc::io_error));
    Restore(form_, sandbox_, name.u16string());
    // Cleared before the checks and the next restore, which must run without an injected error.
    platform::FailurePoint::Clear();
    ASSERT_EQ(form_.boxes.size(), 1u);
    EXPECT_EQ(form_.boxes[0].kind, BoxKind::Error);
    // The state to return to is the changed one from just before the press, not the backup and not
    // the original.
    EXPECT_EQ(kit::Difference(changed, kit::Snapshot(sandbox_.profiles)), "");
    EXPECT_FALSE(fs::exists(WorkFolderOf(sandbox_)));

    form_.boxes.clear();
    // The same backup once more, now without a failure: nothing that the failed run left behind
    // may stand in its way, and the whole tree must equal the one backed up.
    Restore(form_, sandbox_, name.u16string());
    EXPECT_EQ(form_.BoxTexts(), std::vector{kRestoreDone});
    EXPECT_EQ(kit::Difference(backedUp, kit::Snapshot(sandbox_.profiles)), "");
    EXPECT_EQ(Contents(deep), "deep");
    EXPECT_FALSE(fs::exists(WorkFolderOf(sandbox_)));
}

// No failure cause means that the restore must succeed with the given password.
struct PasswordCase {
    const char* name;
    std::u16string given;
    std::optional<archiver::FailureCause> failure;
};

std::ostream& operator<<(std::ostream& out, const PasswordCase& c) {
    return out << c.name;
}

// Right has blanks around it and must still match after trimming. Wrong differs in the last UTF-16
// code unit alone: U+1F600 is D83D DE00 and U+1F601 is D83D DE01, so a password cut or garbled at
// the surrogate pair would be noticed. None leaves the password box unticked.
const PasswordCase kPasswordCases[] = {
    {"Right", u"  p\u00e4ssw\u00f6rd \U0001F600 ", std::nullopt},
    {"Wrong", u"p\u00e4ssw\u00f6rd \U0001F601", archiver::FailureCause::WrongPassword},
    {"None", u"", archiver::FailureCause::PasswordNeeded},
};

class RestorePassword : public RestoreOfFixture,
                        public testing::WithParamInterface<PasswordCase> {};

TEST_P(RestorePassword, OnlyTheRightOneRestores) {
    const fs::path name = sandbox_.File("secret.cvn");
    Backup(form_, sandbox_, name, u"p\u00e4ssw\u00f6rd \U0001F600");
    const auto entries =
        kit::ArchiveEntries(sandbox_.Archiver(), name, u"p\u00e4ssw\u00f6rd \U0001F600");
    // The contents are encrypted: a wrong password fails the archiver's own test.
    EXPECT_EQ(
        kit::RunProgram(sandbox_.Archiver(), {u"t", u"-pwrong", u"--", name.u16string()}).exitCode,
        2);

    // The folder now differs from the backup, so both outcomes can be seen: the original entries
    // come back, or the changes stay exactly as made.
    ChangeProfiles(sandbox_);
    const kit::FileTree changed = kit::Snapshot(sandbox_.profiles);
    // Neither a wrong password nor a missing one may leave the archiver
    // waiting for a password: the press ends with the error.
    Restore(form_, sandbox_, name.u16string(), GetParam().given);
    // The cause is read only in the other branch, since the optional is empty for the right
    // password.
    if (!GetParam().failure) {
        EXPECT_EQ(form_.BoxTexts(), std::vector{kRestoreDone});
        ExpectEntriesRestored(entries, original_, kit::Snapshot(sandbox_.profiles));
    } else {
        EXPECT_EQ(form_.BoxTexts(),
                  std::vector{flows::CannotRestoreText(*GetParam().failure)});
        ASSERT_FALSE(form_.boxes.empty());
        EXPECT_EQ(form_.boxes[0].kind, BoxKind::Error);
        EXPECT_EQ(form_.boxes[0].buttons, BoxButtons(BoxButton::OK));
        EXPECT_EQ(form_.Text("RestoreLabel"), texts::kError);
        EXPECT_EQ(kit::Difference(changed, kit::Snapshot(sandbox_.profiles)),
                  ""); // nothing extracted
    }
}

INSTANTIATE_TEST_SUITE_P(Passwords, RestorePassword, testing::ValuesIn(kPasswordCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct NameCase {
    const char* name;
    fs::path file; // relative to the sandbox, which is the current folder
};

std::ostream& operator<<(std::ostream& out, const NameCase& c) {
    return out << c.name;
}

#ifndef _WIN32
// Starts at 4 characters and adds 201 at a time until 3790 is reached: after 19 rounds it is 4 +
// 19 x 201 = 3823. The last name then gets 4000 - 3823 - 5 = 172 letters, and 3823 + 1 + 172 + 4 =
// 4000. The margin of 210 leaves room for a last name of at least five letters.
fs::path DeepName() {
    // 4000 characters of path, in folders of 200 (a name is at most 255 bytes).
    std::string deep = "long";
    while (deep.size() < 4000 - 210)
        deep += "/" + std::string(200, 'x');
    return deep + "/" + std::string(4000 - deep.size() - 5, 'n') + ".cvn";
}
#endif

// The names are relative, so a leading dash is really the first character that the flow sees; a
// full path would hide it. The second of them has a dash at the start of both the folder and the
// file.
const NameCase kNameCases[] = {
    {"NonAscii", fs::path(u"Sicherung \u00dcn\u00efc\u00f8d\u00e9 \u5907\u4efd \U0001F600.cvn")},
    {"SwitchLike", "-sdel.cvn"},
    {"SwitchLikeInFolder", fs::path("-r") / "-y.cvn"},
#ifndef _WIN32
    {"FourThousandCharacters", DeepName()},
#endif
};

class RestoreName : public RestoreOfFixture, public testing::WithParamInterface<NameCase> {};

TEST_P(RestoreName, BacksUpAndRestoresUnderThatName) {
    const fs::path name = GetParam().file;
    // The current folder belongs to the whole process, so it is remembered here and put back
    // before the checks.
    const fs::path current = fs::current_path();
    fs::current_path(sandbox_.root.path());
    if (name.has_parent_path())
        fs::create_directories(name.parent_path());
    Backup(form_, sandbox_, name);
    // Listing uses the full path, so the check does not itself depend on how a name with a leading
    // dash is handed on.
    const auto entries = kit::ArchiveEntries(sandbox_.Archiver(), sandbox_.File(name));
    ChangeProfiles(sandbox_);
    Restore(form_, sandbox_, name.u16string());
    fs::current_path(current);

    EXPECT_EQ(form_.BoxTexts(), std::vector{kRestoreDone});
    // The edit still shows the name as typed, whatever form the archiver was given.
    EXPECT_EQ(form_.Text("RestoreFileEdit"), name.u16string());
    // The current folder is back where it was, so the relative name has to be joined to the
    // sandbox again.
    EXPECT_GT(fs::file_size(sandbox_.File(name)), 0u);
    ExpectEntriesRestored(entries, original_, kit::Snapshot(sandbox_.profiles));
}

INSTANTIATE_TEST_SUITE_P(Names, RestoreName, testing::ValuesIn(kNameCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every control of the page that the lock disables.
const std::vector<std::string> kLocked = {"PageControl", "RestoreFileButton", "RestoreFileEdit",
                                          "RestorePasswordCheckBox", "RestorePasswordEdit"};

// Asks for each control's own setting and keeps the order of the list, so an unlocked page gives a
// result equal to kLocked itself.
std::vector<std::string> Enabled(const FakeForm& form) {
    std::vector<std::string> enabled;
    for (const std::string& name : kLocked)
        if (form.OwnEnabled(name))
            enabled.push_back(name);
    return enabled;
}

// Every child runs with the page locked, and the page is unlocked after a
// success, a failure and an error that escapes alike, the password kept.
TEST_F(RestoreOfFixture, LockedWhileRunningUnlockedAfter) {
    // Each round has its own form and its own backup file, r0.cvn to r2.cvn, but shares the
    // sandbox. The failure is a damaged archive; the exception is thrown out of the closing box.
    enum class Outcome { Success, Failure, Exception };
    for (const Outcome outcome : {Outcome::Success, Outcome::Failure, Outcome::Exception}) {
        SCOPED_TRACE(int(outcome));
        FakeForm form;
        const fs::path name = sandbox_.File("r" + std::to_string(int(outcome)) + ".cvn");
        Backup(form, sandbox_, name, u"secret");
        if (outcome == Outcome::Failure) {
            std::string bytes = kit::Contents(name); // damaged: the test run fails
            // Bytes 40 to 103 are overwritten, hence more than 104 in all. A 7z file begins with a
            // 32-byte start header, which stays whole, so the damage lies in what follows it.
            ASSERT_GT(bytes.size(), 104u);
            std::fill_n(bytes.begin() + 40, 64, '\xAA');
            kit::WriteFile(name, bytes);
        }

        std::vector<std::vector<std::string>> enabledWhileRunning;
        // Set after the backup has run, so only the restore's children are recorded.
        form.whileChildRuns = [&](long) { enabledWhileRunning.push_back(Enabled(form)); };
        // The error comes when the closing box is shown, after the archiver has finished, so the
        // page must be unlocked while the exception passes through the flow.
        form.answerer = [&](const kit::ShownBox& box) {
            if (outcome == Outcome::Exception && box.text == kRestoreDone)
                throw std::runtime_error("runner failed");
            return BoxButton::OK;
        };
        if (outcome == Outcome::Exception)
            EXPECT_THROW(Restore(form, sandbox_, name.u16string(), u"secret"), std::runtime_error);
        else
            Restore(form, sandbox_, name.u16string(), u"secret");

        const auto texts = form.BoxTexts();
        // Holds for the exception too: the form records a box before it asks for the answer, so
        // the closing box is there although its answer threw.
        ASSERT_EQ(texts.size(), 1u);
        if (outcome == Outcome::Failure) {
            // Only the beginning is compared, as the text goes on with the reason.
            EXPECT_TRUE(texts[0].starts_with(kCannotRestore));
        } else {
            EXPECT_EQ(texts[0], kRestoreDone);
        }
        // With no child recorded, the loop would pass without having checked the lock.
        ASSERT_FALSE(enabledWhileRunning.empty());
        for (const auto& enabled : enabledWhileRunning)
            EXPECT_EQ(enabled, std::vector<std::string>());
        // The helper enabled the password edit for "secret" before the press, so all five controls
        // must be enabled again, that edit among them.
        EXPECT_EQ(Enabled(form), kLocked);
        EXPECT_EQ(form.Text("RestorePasswordEdit"), u"secret");
        // Each start of the busy state must have been ended, also on the way out through the
        // exception.
        EXPECT_EQ(form.busyDepth, 0);
    }
}

} // namespace
