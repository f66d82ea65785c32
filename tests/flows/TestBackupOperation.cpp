// The Backup button's flow against the fake form, with the real 7-Zip and
// the real Firefox profiles fixture: the refusals in their order, the lock
// and unlock, what reaches the archive, and the old backup file kept safe.

#include "FakeForm.h"
#include "FileTree.h"
#include "HeldLock.h"
#include "Sandbox.h"
#include "flows/FormFlows.h"
#include "flows/Texts.h"
#include "platform/Paths.h"
#include "platform/PendingFile.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <csignal>
#include <sys/mount.h>
#include <sys/resource.h>
#endif

namespace fs = std::filesystem;
using kit::FakeForm;
using flows::BoxButton;
using flows::BoxButtons;
using flows::BoxKind;

namespace texts = flows::texts;

namespace {

const std::u16string kDone = texts::kBackupDone;
const std::u16string kCannotCreate = texts::kCannotCreate;

std::u16string OverwriteQuestion(const fs::path& name) {
    return u"The output file \"" + name.u16string() + u"\" exists, do you want to overwrite it?";
}

void Press(FakeForm& form, const kit::Sandbox& sandbox) {
    form.SetActivePage(0);
    flows::BackupButtonClick(form, form, sandbox.AppPath(), sandbox.ProfilesText());
}

// A small real archive with an entry of its own, standing for an earlier backup.
void WriteOldBackup(const kit::Sandbox& sandbox, const fs::path& name) {
    const kit::TempFolder source("corvane-old");
    kit::WriteFile(source / "OLD-MARKER.txt", "from the earlier backup");
    const kit::ProgramRun run =
        kit::RunProgram(sandbox.Archiver(),
                        {u"a", u"--", name.u16string(), (source / "OLD-MARKER.txt").u16string()});
    ASSERT_EQ(run.exitCode, 0) << run.output;
}

// Every control of the page that the lock disables.
std::vector<std::string> LockedControls() {
    std::vector<std::string> names{"PageControl", "BackupFileButton", "BackupFileEdit"};
    for (const ui::Control* item : ui::ChildrenOf("BackupItemsGroupBox"))
        names.emplace_back(item->name);
    names.insert(names.end(),
                 {"BackupPasswordCheckBox", "BackupPasswordEdit1", "BackupPasswordEdit2"});
    return names;
}

// The controls whose own setting is enabled.
std::vector<std::string> Enabled(const FakeForm& form, const std::vector<std::string>& names) {
    std::vector<std::string> enabled;
    for (const std::string& name : names)
        if (form.OwnEnabled(name))
            enabled.push_back(name);
    return enabled;
}

struct Box {
    BoxKind kind;
    std::u16string text; // %1: the sandbox folder
    BoxButtons buttons;
};

struct Refusal {
    const char* name;
    std::u16string typed; // %1: the sandbox folder
    std::u16string fileAfter;
    std::vector<Box> boxes;
    std::optional<std::pair<std::u16string, std::u16string>> passwords;
    std::optional<std::pair<std::u16string, std::u16string>> passwordsAfter;
    std::function<void(kit::Sandbox&)> setUp = [](kit::Sandbox&) {};
    BoxButton yesNoAnswer = BoxButton::No;
};

std::ostream& operator<<(std::ostream& out, const Refusal& r) {
    return out << r.name;
}

const std::u16string kLength = texts::kBackupPasswordLength;
const std::u16string kMatch = texts::kPasswordMismatch;

void MakeProfiles(kit::Sandbox& s) {
    fs::create_directories(s.profiles / "abc.default");
}

void MakeOldBackup(kit::Sandbox& s) {
    MakeProfiles(s);
    WriteOldBackup(s, s.File("old.cvn"));
}

Refusal PasswordRow(const char* name, std::u16string one, std::u16string two,
                    std::u16string message, std::u16string oneAfter, std::u16string twoAfter) {
    return {name,
            u"%1/b.cvn",
            u"%1/b.cvn",
            {{BoxKind::Error, std::move(message), BoxButton::No}},
            std::pair{std::move(one), std::move(two)},
            std::pair{std::move(oneAfter), std::move(twoAfter)},
            MakeProfiles};
}

#ifdef _WIN32
// A name in the sandbox that Windows refuses, with the reason its box gives.
Refusal NameRefusal(const char* name, const std::u16string& fileName,
                    const std::u16string& reason) {
    return {name,
            u"%1/" + fileName,
            u"%1/" + fileName,
            {{BoxKind::Error, texts::WithReason(kCannotCreate, reason), BoxButton::OK}},
            std::nullopt,
            std::nullopt,
            MakeProfiles};
}
#endif

const std::u16string kOverwriteOld =
    u"The output file \"%1/old.cvn\" exists, do you want to overwrite it?";

// The sandbox's profiles folder, as the refusals' texts name it.
#ifdef _WIN32
const std::u16string kProfiles = u"%1/home/Mozilla/Firefox/Profiles";
#else
const std::u16string kProfiles = u"%1/home/.config/mozilla/firefox";
#endif

// A backup file that would lie in the profiles folder, the way `typed` goes.
Refusal InsideRow(const char* name, const std::u16string& typed,
                  std::function<void(kit::Sandbox&)> setUp = MakeProfiles) {
    return {
        name,
        typed,
        typed,
        {{BoxKind::Error, texts::WithReason(kCannotCreate, texts::InsideProfilesFolder(kProfiles)),
          BoxButton::OK}},
        std::pair<std::u16string, std::u16string>{u"secret", u"other"},
        std::pair<std::u16string, std::u16string>{u"secret", u"other"},
        std::move(setUp)};
}

const std::vector<Refusal>& Refusals() {
    static const std::vector<Refusal> rows = {
        {"BrowserOpen",
         u"  %1/b.cvn  ",
         u"  %1/b.cvn  ", // not even trimmed
         {{BoxKind::Information, texts::kCloseFirefox, BoxButton::No}},
         std::nullopt,
         std::nullopt,
         MakeProfiles}, // the test holds the profile's lock
        {"ProfilesMissingNameBlank",
         u" \t ",
         u"",
         {{BoxKind::Information, texts::kBackupNoProfilesFolder, BoxButton::No}},
         std::pair<std::u16string, std::u16string>{u" a ", u" b "},
         std::pair<std::u16string, std::u16string>{u" a ", u" b "}}, // the rules have not run
#ifndef _WIN32
        // No Windows name can hold a double quote.
        {"QuoteInProfilesFolder",
         u" %1/b.cvn ",
         u"%1/b.cvn",
         {{BoxKind::Error, texts::kProfilesFolderQuote, BoxButton::No}},
         std::nullopt,
         std::nullopt,
         [](kit::Sandbox& s) {
             s.UseHome(s.File("ho\"me"));
             MakeProfiles(s);
         }},
#endif
        {"NameOfBlanks",
         u"   ",
         u"",
         {{BoxKind::Information, texts::kBackupNoFileName, BoxButton::No}},
         std::nullopt,
         std::nullopt,
         MakeProfiles},
        {"QuoteInName",
         u" %1/a\" -sdel \"b.cvn ",
         u"%1/a\" -sdel \"b.cvn",
         {{BoxKind::Error, texts::kFileNameQuote, BoxButton::No}},
         std::pair<std::u16string, std::u16string>{u" ab ", u" ab "},
         std::pair<std::u16string, std::u16string>{u" ab ", u" ab "},
         MakeProfiles},
        {"NameOfAFolder",
         u"%1/home",
         u"%1/home",
         {{BoxKind::Error,
           u"The name \"%1/home\" is a folder or a special file. Please choose a file name.",
           BoxButton::No}},
         std::nullopt,
         std::nullopt,
         MakeProfiles},
        PasswordRow("PasswordEmpty", u"", u"", kLength, u"", u""),
        PasswordRow("PasswordShortAfterTrim", u"  ab \t", u" ab ", kLength, u"ab", u"ab"),
        PasswordRow("PasswordsDifferInCase", u" Secret ", u"secret", kMatch, u"Secret", u"secret"),
        PasswordRow("PasswordsDifferAndQuote", u"se\"cret", u"secret", kMatch, u"se\"cret",
                    u"secret"),
        PasswordRow("PasswordWithQuote", u"se\"cret", u"se\"cret", texts::kPasswordQuote,
                    u"se\"cret", u"se\"cret"),
        {"OverwriteAnsweredNo",
         u" %1/old.cvn",
         u"%1/old.cvn",
         {{BoxKind::Confirmation, kOverwriteOld, BoxButton::Yes | BoxButton::No}},
         std::nullopt,
         std::nullopt,
         MakeOldBackup,
         BoxButton::No},
        {"OverwriteBoxClosed",
         u" %1/old.cvn",
         u"%1/old.cvn",
         {{BoxKind::Confirmation, kOverwriteOld, BoxButton::Yes | BoxButton::No}},
         std::nullopt,
         std::nullopt,
         MakeOldBackup,
         BoxButton::None},
        {"ArchiverLibraryMissing",
         u"%1/old.cvn",
         u"%1/old.cvn",
         {{BoxKind::Confirmation, kOverwriteOld, BoxButton::Yes | BoxButton::No},
          {BoxKind::Error, texts::kReinstall, BoxButton::OK}},
         std::nullopt,
         std::nullopt,
         [](kit::Sandbox& s) {
             MakeOldBackup(s);
             fs::remove(s.ArchiverLibrary());
         },
         BoxButton::Yes},
#ifdef _WIN32
        // Names Windows refuses are told before any question, each with its reason.
        NameRefusal("ForbiddenCharacters", u"a<b>c.cvn",
                    texts::NameWithForbiddenCharacter(u"a<b>c.cvn")),
        NameRefusal("QuestionMark", u"what?.cvn", texts::NameWithForbiddenCharacter(u"what?.cvn")),
        NameRefusal("ControlCharacter", u"a\tb.cvn",
                    texts::NameWithForbiddenCharacter(u"a\tb.cvn")),
        NameRefusal("TrailingDot", u"b.cvn.", texts::NameEndingInDotOrSpace(u"b.cvn.")),
        NameRefusal("Device", u"CON", texts::DeviceName(u"CON")),
        NameRefusal("DeviceWithExtension", u"nul.cvn", texts::DeviceName(u"nul.cvn")),
        NameRefusal("Port", u"com7.tar.cvn", texts::DeviceName(u"com7.tar.cvn")),
#endif
        // Before the password rules and any question.
        {"FolderMissingWithPasswordsThatDiffer",
         u"%1/none/b.cvn",
         u"%1/none/b.cvn",
         {{BoxKind::Error, texts::WithReason(kCannotCreate, texts::NoSuchFolder(u"%1/none")),
           BoxButton::OK}},
         std::pair<std::u16string, std::u16string>{u"secret", u"other"},
         std::pair<std::u16string, std::u16string>{u"secret", u"other"},
         MakeProfiles},
        // Each later backup would hold it: refused before the password rules,
        // also where its folder is still missing or a link leads there.
        InsideRow("InsideTheProfilesFolder", kProfiles + u"/inside.cvn"),
        InsideRow("DeepInsideAProfile", kProfiles + u"/abc.default/none/inside.cvn"),
#ifndef _WIN32
        InsideRow("LinkIntoTheProfilesFolder", u"%1/link.cvn",
                  [](kit::Sandbox& s) {
                      MakeProfiles(s);
                      fs::create_symlink(s.profiles / "abc.default" / "x.cvn", s.File("link.cvn"));
                  }),
        InsideRow("FolderLinkIntoTheProfilesFolder", u"%1/backups/x.cvn",
                  [](kit::Sandbox& s) {
                      MakeProfiles(s);
                      fs::create_directory_symlink(s.profiles, s.File("backups"));
                  }),
#endif
#ifndef _WIN32
        // A link is written through: the folder it points into must be there,
        // as when a share it leads to is not mounted.
        {"LinkIntoAMissingFolder",
         u"%1/nas.cvn",
         u"%1/nas.cvn",
         {{BoxKind::Error, texts::WithReason(kCannotCreate, texts::NoSuchFolder(u"%1/share")),
           BoxButton::OK}},
         std::nullopt,
         std::nullopt,
         [](kit::Sandbox& s) {
             MakeProfiles(s);
             fs::create_symlink(s.File("share") / "nas.cvn", s.File("nas.cvn"));
         }},
#endif
        // The new file is written beside the name: without its folder there is no place for it.
        {"FolderOfTheNameMissing",
         u"%1/none/b.cvn",
         u"%1/none/b.cvn",
         {{BoxKind::Error, texts::WithReason(kCannotCreate, texts::NoSuchFolder(u"%1/none")),
           BoxButton::OK}},
         std::nullopt,
         std::nullopt,
         MakeProfiles},
    };
    return rows;
}

class BackupRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(BackupRefusal, ShowsItsBoxesAndChangesNothing) {
    const Refusal& r = GetParam();
    kit::Sandbox sandbox;
    const std::u16string folder = sandbox.root.path().u16string();
    const auto fill = [&folder](std::u16string text) {
        for (std::size_t at; (at = text.find(u"%1")) != std::u16string::npos;)
            text.replace(at, 2, folder);
#ifdef _WIN32
        std::replace(text.begin(), text.end(), u'/', u'\\'); // as a Windows user types it
#endif
        return text;
    };
    r.setUp(sandbox);
    std::unique_ptr<kit::HeldLock> browser;
    if (std::string_view(r.name) == "BrowserOpen")
        browser =
            std::make_unique<kit::HeldLock>(kit::ProfileLockFile(sandbox.profiles / "abc.default"));

    FakeForm form;
    form.yesNoAnswer = r.yesNoAnswer;
    form.SetText("BackupFileEdit", fill(r.typed));
    if (r.passwords) {
        form.SetChecked("BackupPasswordCheckBox", true);
        form.SetEnabled("BackupPasswordEdit1", true);
        form.SetEnabled("BackupPasswordEdit2", true);
        form.SetText("BackupPasswordEdit1", r.passwords->first);
        form.SetText("BackupPasswordEdit2", r.passwords->second);
    }
    form.SetChecked("CookiesCheckBox", false);
    form.enabledCalls.clear();
    const kit::FileTree before = kit::Snapshot(sandbox.root.path());

    Press(form, sandbox);

    ASSERT_EQ(form.boxes.size(), r.boxes.size()) << testing::PrintToString(form.BoxTexts());
    for (std::size_t i = 0; i < r.boxes.size(); ++i) {
        EXPECT_EQ(form.boxes[i].kind, r.boxes[i].kind);
        EXPECT_EQ(form.boxes[i].text, fill(r.boxes[i].text));
        EXPECT_EQ(form.boxes[i].buttons, r.boxes[i].buttons);
    }
    EXPECT_EQ(form.Text("BackupFileEdit"), fill(r.fileAfter));
    if (r.passwordsAfter) {
        EXPECT_EQ(form.Text("BackupPasswordEdit1"), r.passwordsAfter->first);
        EXPECT_EQ(form.Text("BackupPasswordEdit2"), r.passwordsAfter->second);
    }
    EXPECT_TRUE(form.enabledCalls.empty());   // never locked, not for a moment
    EXPECT_EQ(form.Text("BackupLabel"), u""); // the runner never ran
    EXPECT_TRUE(form.children.empty());
    EXPECT_EQ(kit::Difference(before, kit::Snapshot(sandbox.root.path())), "");
}

INSTANTIATE_TEST_SUITE_P(Refusals, BackupRefusal, testing::ValuesIn(Refusals()),
                         [](const auto& info) { return std::string(info.param.name); });

class BackupOfFixture : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(sandbox_.UnpackFixture()); }

    kit::Sandbox sandbox_;
    FakeForm form_;
};

// 7-Zip's wildcard: "*" any run, "?" one character, the whole name.
bool Matches(std::u16string_view pattern, std::u16string_view name) {
    if (pattern.empty())
        return name.empty();
    if (pattern.front() == u'*')
        return Matches(pattern.substr(1), name) ||
               (!name.empty() && Matches(pattern, name.substr(1)));
    return !name.empty() && (pattern.front() == u'?' || pattern.front() == name.front()) &&
           Matches(pattern.substr(1), name.substr(1));
}

// An entry is left out when it, or any folder above it, matches a pattern.
bool LeftOut(const fs::path& entry, const std::vector<std::u16string>& patterns) {
    for (const fs::path& part : entry)
        for (const auto& pattern : patterns)
            if (Matches(pattern, part.u16string()))
                return true;
    return false;
}

TEST_F(BackupOfFixture, UntickedItemsAreLeftOutAtEveryDepth) {
    const kit::FileTree fixture = kit::Snapshot(sandbox_.profiles);
    const fs::path everything = sandbox_.File("everything.cvn");
    form_.SetText("BackupFileEdit", everything.u16string());
    Press(form_, sandbox_);
    EXPECT_EQ(form_.BoxTexts(), std::vector{kDone});

    // Each item's own patterns, and what else goes with it.
    const std::vector<std::pair<const char*, std::vector<std::u16string>>> unticked = {
        // The bookmarks also live in places.sqlite and favicons.sqlite, which
        // go in as copies without them, and without their logs.
        {"BookmarkCheckBox", {u"places.sqlite-wal", u"favicons.sqlite-wal"}},
        {"ExtensionsCheckBox", {}},
        {"CookiesCheckBox", {}},
        {"SessionStoreCheckBox", {}},
        {"SavedPasswordsCheckBox", {}},
        {"LocalstoreCheckBox", {}},
        {"ParentLockCheckBox", {}},
    };
    std::vector<std::u16string> patterns;
    for (const auto& [name, alsoLeftOut] : unticked) {
        form_.SetChecked(name, false);
        const auto& own = firefox::ItemOf(*ui::FindControl(name)->item).patterns;
        patterns.insert(patterns.end(), own.begin(), own.end());
        patterns.insert(patterns.end(), alsoLeftOut.begin(), alsoLeftOut.end());
    }
    const fs::path partial = sandbox_.File("partial.cvn");
    form_.SetText("BackupFileEdit", partial.u16string());
    form_.boxes.clear();
    Press(form_, sandbox_);
    EXPECT_EQ(form_.BoxTexts(), std::vector{kDone});

    const auto all = kit::ArchiveEntries(sandbox_.Archiver(), everything);
    const auto kept = kit::ArchiveEntries(sandbox_.Archiver(), partial);
    ASSERT_GT(all.size(), 50u);
    std::set<fs::path> expected, leftOut;
    for (const auto& entry : all)
        (LeftOut(entry, patterns) ? leftOut : expected).insert(entry);
    EXPECT_EQ(kit::Describe(kept), kit::Describe(expected));

    // The fixture's current-day files are among what went, below the top level.
    const fs::path profile = "ylojbzti.default-esr";
    for (const char* gone : {"cookies.sqlite", "key4.db", "xulstore.json", ".parentlock",
                             "sessionstore-backups", "bookmarkbackups"})
        EXPECT_TRUE(leftOut.contains(profile / gone)) << gone;
    EXPECT_EQ(kit::Difference(fixture, kit::Snapshot(sandbox_.profiles)),
              ""); // a backup only reads
}

TEST_F(BackupOfFixture, OverwriteAsksEachTime) {
    for (const BoxButton answer : {BoxButton::Yes, BoxButton::No}) {
        SCOPED_TRACE(answer == BoxButton::Yes ? "Yes" : "No");
        const fs::path name = sandbox_.File(answer == BoxButton::Yes ? "yes.cvn" : "no.cvn");
        WriteOldBackup(sandbox_, name);
        const std::string old = kit::Contents(name);
        const auto listing = [&] {
            std::set<fs::path> names;
            for (const auto& entry : fs::directory_iterator(sandbox_.root.path()))
                names.insert(entry.path().filename());
            return names;
        };
        const std::set<fs::path> namesBefore = listing();
        form_.yesNoAnswer = answer;
        form_.SetText("BackupFileEdit", name.u16string());

        // Pressing twice asks twice: the first run has written the file.
        for (int press = 0; press < 2; ++press) {
            form_.boxes.clear();
            Press(form_, sandbox_);
            std::vector<std::u16string> expected{OverwriteQuestion(name)};
            if (answer == BoxButton::Yes)
                expected.push_back(kDone);
            EXPECT_EQ(form_.BoxTexts(), expected);
            ASSERT_FALSE(form_.boxes.empty());
            EXPECT_EQ(form_.boxes.front().kind, BoxKind::Confirmation);
            EXPECT_EQ(form_.boxes.front().buttons, BoxButton::Yes | BoxButton::No);
            EXPECT_EQ(kit::Describe(listing()), kit::Describe(namesBefore)); // nothing left beside
        }
        if (answer == BoxButton::Yes) {
            // A fresh archive: nothing of the old one merged into it.
            const auto entries = kit::ArchiveEntries(sandbox_.Archiver(), name);
            EXPECT_FALSE(entries.contains("OLD-MARKER.txt"));
            EXPECT_TRUE(entries.contains("profiles.ini"));
        } else {
            EXPECT_EQ(kit::Contents(name), old);
        }
    }
}

// Every child runs with the page locked, and the page is unlocked after a
// success, a failure and an error that escapes alike, a given password kept.
TEST_F(BackupOfFixture, LockedWhileRunningUnlockedAfter) {
    enum class Outcome { Success, Failure, Exception };
    for (const Outcome outcome : {Outcome::Success, Outcome::Failure, Outcome::Exception}) {
        SCOPED_TRACE(int(outcome));
        FakeForm form;
        const fs::path name = sandbox_.File("b" + std::to_string(int(outcome)) + ".cvn");
        form.SetText("BackupFileEdit", name.u16string());
        form.SetChecked("BackupPasswordCheckBox", true);
        form.SetEnabled("BackupPasswordEdit1", true);
        form.SetEnabled("BackupPasswordEdit2", true);
        form.SetText("BackupPasswordEdit1", u"secret");
        form.SetText("BackupPasswordEdit2", u"secret");
        form.SetChecked("CookiesCheckBox", false);

        const std::vector<std::string> lock = LockedControls();
        std::vector<std::vector<std::string>> enabledWhileRunning;
        form.whileChildRuns = [&](long) {
            enabledWhileRunning.push_back(Enabled(form, lock));
            if (outcome == Outcome::Failure)
                form.Stop();
        };
        form.answerer = [&](const kit::ShownBox& box) {
            if (outcome == Outcome::Exception && box.text == kDone)
                throw std::runtime_error("runner failed");
            return BoxButton::OK;
        };
        if (outcome == Outcome::Exception)
            EXPECT_THROW(Press(form, sandbox_), std::runtime_error);
        else
            Press(form, sandbox_);

        EXPECT_EQ(form.BoxTexts(),
                  outcome == Outcome::Failure ? std::vector<std::u16string>() : std::vector{kDone});
        ASSERT_FALSE(enabledWhileRunning.empty());
        for (const auto& enabled : enabledWhileRunning)
            EXPECT_EQ(enabled, std::vector<std::string>());
        EXPECT_EQ(Enabled(form, lock), lock);
        EXPECT_EQ(form.Text("BackupPasswordEdit1"), u"secret");
        EXPECT_EQ(form.Text("BackupPasswordEdit2"), u"secret");
        EXPECT_FALSE(form.Checked("CookiesCheckBox"));
        EXPECT_EQ(form.busyDepth, 0);
        EXPECT_EQ(fs::exists(name), outcome != Outcome::Failure);
    }
}

#ifndef _WIN32
// A run that fails part way leaves the old backup byte for byte as it was,
// and nothing beside it.
TEST_F(BackupOfFixture, FailedRunKeepsTheOldFile) {
    enum class Failure { FileSizeLimit, Killed };
    for (const Failure failure : {Failure::FileSizeLimit, Failure::Killed}) {
        SCOPED_TRACE(int(failure));
        kit::Sandbox sandbox;
        ASSERT_TRUE(sandbox.UnpackFixture());
        const fs::path name = sandbox.File("backup.cvn");
        WriteOldBackup(sandbox, name);
        const kit::FileTree before = kit::Snapshot(sandbox.root.path());

        FakeForm form;
        form.yesNoAnswer = BoxButton::Yes;
        form.SetText("BackupFileEdit", name.u16string());
        if (failure == Failure::Killed)
            form.whileChildRuns = [](long processId) {
                ::kill(static_cast<pid_t>(processId), SIGKILL);
            };

        // The archiver inherits a file size limit far below the archive's
        // size, so its writing fails part way.
        rlimit saved{};
        ::getrlimit(RLIMIT_FSIZE, &saved);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        if (failure == Failure::FileSizeLimit) {
            rlimit small = saved;
            small.rlim_cur = 4096;
            ::setrlimit(RLIMIT_FSIZE, &small);
        }
        Press(form, sandbox);
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);

        // The box says why.
        const std::u16string reason =
            failure == Failure::Killed ? texts::kArchiverEnded : texts::kFileTooLarge;
        EXPECT_EQ(form.BoxTexts(),
                  (std::vector{OverwriteQuestion(name), texts::WithReason(kCannotCreate, reason)}));
        EXPECT_EQ(kit::Difference(before, kit::Snapshot(sandbox.root.path())), "");
    }
}
#endif

// Only the program's own folders that can lie in the profiles folder stay
// out of a backup, each at its one place: here the pending folder of an
// earlier backup written into a profile, which its program still holds.
// A user's entries of the same names, or at another place, stay in.
TEST_F(BackupOfFixture, TheProgramsOwnFoldersStayOutAndNothingElse) {
    const fs::path profile = "ylojbzti.default-esr";
    const platform::PendingFile earlier((sandbox_.profiles / profile / "inside.cvn").u16string());
    kit::WriteFile(platform::ToPath(earlier.Name()), "half a backup");
    const fs::path pending =
        platform::ToPath(earlier.Name()).parent_path().lexically_relative(sandbox_.profiles);
    const fs::path lookAlikes[] = {
        ".corvane-restore/notes.txt",
        ".corvane-abcdefgh/notes.txt",
        pending.filename() / "notes.txt",
        profile / ".corvane-restore/notes.txt",
        profile / "sub" / pending.filename() / "notes.txt",
    };
    for (const fs::path& mine : lookAlikes)
        kit::WriteFile(sandbox_.profiles / mine, "the user's");
    const fs::path backup = sandbox_.File("b.cvn");
    form_.SetText("BackupFileEdit", backup.u16string());

    Press(form_, sandbox_);

    EXPECT_EQ(form_.BoxTexts(), std::vector{kDone});
    const std::set<fs::path> entries = kit::ArchiveEntries(sandbox_.Archiver(), backup);
    ASSERT_TRUE(entries.contains(profile / "prefs.js"));
    for (const fs::path& entry : entries)
        EXPECT_FALSE(entry.native().starts_with(pending.native())) << entry;
    for (const fs::path& mine : lookAlikes)
        EXPECT_TRUE(entries.contains(mine)) << mine;
}

#ifndef _WIN32
// A profiles folder that is a mount point holds the restore's work folder
// itself; what an ended restore could not remove of it stays out of a
// backup, a user's folder of that name inside a profile stays in.
TEST(BackupOfAMountPoint, LeavesOutTheRestoresWorkFolderThere) {
    kit::Sandbox sandbox;
    fs::create_directories(sandbox.profiles);
    if (::mount("tmpfs", sandbox.profiles.c_str(), "tmpfs", 0, "size=4m,mode=0700") != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here";
    struct Unmount {
        fs::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{sandbox.profiles};
    kit::WriteFile(sandbox.profiles / "a.default" / "prefs.js", "prefs");
    kit::WriteFile(sandbox.profiles / "a.default" / ".corvane-restore" / "notes.txt", "mine");
    kit::WriteFile(sandbox.profiles / ".corvane-restore" / "left", "");
    kit::WriteFile(sandbox.profiles / ".corvane-restore" / "undo" / "a.default" / "prefs.js",
                   "old");
    const fs::path backup = sandbox.File("b.cvn");
    FakeForm form;
    form.SetText("BackupFileEdit", backup.u16string());

    Press(form, sandbox);

    EXPECT_EQ(form.BoxTexts(), std::vector{kDone});
    EXPECT_EQ(kit::Describe(kit::ArchiveEntries(sandbox.Archiver(), backup)),
              kit::Describe({"a.default", "a.default/prefs.js", "a.default/.corvane-restore",
                             "a.default/.corvane-restore/notes.txt"}));
}
#endif

TEST_F(BackupOfFixture, SwitchLikeNameIsAFile) {
    // "-sdel" read as a switch would delete the profiles after archiving.
    const kit::FileTree fixture = kit::Snapshot(sandbox_.profiles);
    const fs::path current = fs::current_path();
    fs::current_path(sandbox_.root.path());
    form_.SetText("BackupFileEdit", u" -sdel.cvn ");
    Press(form_, sandbox_);
    fs::current_path(current);

    EXPECT_EQ(form_.BoxTexts(), std::vector{kDone});
    EXPECT_EQ(form_.Text("BackupFileEdit"), u"-sdel.cvn");
    EXPECT_GT(fs::file_size(sandbox_.File("-sdel.cvn")), 0u);
    EXPECT_EQ(kit::Difference(fixture, kit::Snapshot(sandbox_.profiles)), "");
}

} // namespace
