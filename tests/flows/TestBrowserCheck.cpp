// The browser check as the flows meet it: with a browser window or a held
// profile lock present it shows its one refusal, and a press of Backup or
// Restore then does nothing else. Linux makes its windows on an X server of
// its own; the Windows build holds a profile lock from another Wine process
// (the window walk there has tests of its own in tests/platform/windows/).

#include "FakeForm.h"
#include "FileTree.h"
#include "HeldLock.h"
#include "Sandbox.h"
#include "flows/FormFlows.h"
#include "flows/Checks.h"
#include "flows/FormFront.h"
#include "flows/Texts.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

// Xlib last: its macros (None, Bool, Status) clash with names in the headers above.
#ifndef _WIN32
#include "XServer.h"

#include <sys/stat.h>
#endif

namespace fs = std::filesystem;
using kit::FakeForm;

namespace texts = flows::texts;

namespace {

const std::u16string kRefusal = texts::kCloseFirefox;

// What is open while the check looks. Each sign is set up on the test's own
// X server and in the test's profiles folder.
enum Sign : unsigned {
    NoSign = 0,
    BrowserWindow = 1, // "Start Page - Mozilla Firefox"
    HiddenBrowserWindow = 2,
    SeveralBrowserWindows = 4,
    FramedBrowserWindow = 8, // the titled client inside an untitled frame
    TodaysWindows = 16,      // em dash and "Private Browsing" titles
    EndedBrowser = 32,       // a lock file and a dangling lock link, nothing holds them
    HeldProfileLock = 64,    // a running browser's lock
    NoDisplay = 128,
    HeldNestedLock = 256, // a running browser's lock in a profile that the list names deeper
};

struct SignCase {
    const char* name;
    unsigned signs;
    bool running;
};

std::ostream& operator<<(std::ostream& out, const SignCase& c) {
    return out << c.name;
}

class BrowserCheck : public testing::Test {
protected:
#ifndef _WIN32
    // Windows titled like a browser's stay on this server, away from the
    // other tests on the shared display.
    static void SetUpTestSuite() {
        server = std::make_unique<PrivateXServer>();
    }
    static void TearDownTestSuite() {
        server.reset();
    }
#endif

    void SetUp() override {
        fs::create_directories(Profile());
        kit::WriteFile(Profile() / "prefs.js", "user_pref(\"a\", 1);\n");
#ifndef _WIN32
        if (const char* display = std::getenv("DISPLAY"))
            display_ = display;
#endif
    }

    void TearDown() override {
        lock_.reset();
#ifndef _WIN32
        server->Clear();
        if (display_)
            ::setenv("DISPLAY", display_->c_str(), 1);
#endif
    }

    fs::path Profile() const {
        return sandbox_.profiles / "abc.default-release";
    }

    // A profile two folders down, which Firefox's list names: on Linux the
    // list lies in the profiles folder, on Windows one folder up.
    fs::path NestedProfile() const {
        return sandbox_.profiles / "sub" / "nested.default";
    }
    void ListNestedProfile() const {
        fs::create_directories(NestedProfile());
        kit::WriteFile(NestedProfile() / "prefs.js", "user_pref(\"b\", 2);\n");
#ifdef _WIN32
        kit::WriteFile(sandbox_.profiles.parent_path() / "profiles.ini",
                       "[Profile0]\nName=nested\nIsRelative=1\nPath=Profiles/sub/nested.default\n");
#else
        kit::WriteFile(sandbox_.profiles / "profiles.ini",
                       "[Profile0]\nName=nested\nIsRelative=1\nPath=sub/nested.default\n");
#endif
    }

    void Present(unsigned signs) {
#ifndef _WIN32
        const auto titled = [](bool mapped, const char* title) {
            server->SetNetWmName(server->MakeWindow(mapped), title);
        };
        titled(true, "Text Editor"); // never a browser
        if (signs & BrowserWindow)
            titled(true, "Start Page - Mozilla Firefox");
        if (signs & HiddenBrowserWindow)
            titled(false, "Mozilla Firefox");
        if (signs & SeveralBrowserWindows)
            for (const char* title :
                 {"One - Mozilla Firefox", "Two - Mozilla Firefox", "Mozilla Firefox"})
                titled(true, title);
        if (signs & FramedBrowserWindow) {
            const Window client = server->MakeChild(server->MakeWindow());
            server->SetWmState(client);
            server->SetCompoundTextWmName(client, "Start Page - Mozilla Firefox");
        }
        if (signs & TodaysWindows) {
            titled(true, "Start Page \u2014 Mozilla Firefox");
            titled(true, "Mozilla Firefox Private Browsing");
        }
        if (signs & (EndedBrowser | HeldProfileLock)) {
            kit::WriteFile(kit::ProfileLockFile(Profile()), "");
            fs::create_symlink("127.0.1.1:+4242", Profile() / "lock");
        }
#endif
        if (signs & HeldProfileLock)
            lock_ = std::make_unique<kit::HeldLock>(kit::ProfileLockFile(Profile()));
        if (signs & HeldNestedLock) {
            ListNestedProfile();
#ifndef _WIN32
            fs::create_symlink("127.0.1.1:+4242", NestedProfile() / "lock");
#endif
            kit::WriteFile(kit::ProfileLockFile(NestedProfile()), "");
            lock_ = std::make_unique<kit::HeldLock>(kit::ProfileLockFile(NestedProfile()));
        }
#ifndef _WIN32
        server->Sync();
        if (signs & NoDisplay)
            ::unsetenv("DISPLAY");
#endif
    }

    void ExpectOneRefusal() const {
        ASSERT_EQ(form_.boxes.size(), 1u);
        EXPECT_EQ(form_.boxes[0].kind, flows::BoxKind::Information);
        EXPECT_EQ(form_.boxes[0].text, kRefusal);
        EXPECT_EQ(form_.boxes[0].buttons, flows::BoxButtons(flows::BoxButton::No));
    }

#ifndef _WIN32
    static inline std::unique_ptr<PrivateXServer> server;
    std::optional<std::string> display_;
#endif
    kit::Sandbox sandbox_;
    FakeForm form_;
    std::unique_ptr<kit::HeldLock> lock_;
};

// Other Wine programs of the suite make windows titled like a browser's
// meanwhile, so under Wine only the signs that say "running" are stable.
const SignCase kSignCases[] = {
#ifndef _WIN32
    {"NothingOpen", NoSign, false},
    {"TodaysTitlesAlone", TodaysWindows, true},
    {"BrowserEndedItsLockFileAndLinkStay", EndedBrowser, false},
    {"BrowserWindow", BrowserWindow, true},
    {"HiddenBrowserWindow", HiddenBrowserWindow, true},
    {"SeveralBrowserWindowsOneBox", SeveralBrowserWindows, true},
    {"BrowserWindowInAFrame", FramedBrowserWindow, true},
    {"TodaysBrowserTitlesAndAHeldLock", TodaysWindows | HeldProfileLock, true},
    {"HeldLockNoDisplay", HeldProfileLock | NoDisplay, true},
    {"BrowserWindowNoDisplay", BrowserWindow | NoDisplay, false},
#else
    {"HeldLock", HeldProfileLock, true},
#endif
    {"HeldLockInAProfileListedDeeper", HeldNestedLock, true},
};

class BrowserSigns : public BrowserCheck, public testing::WithParamInterface<SignCase> {};

TEST_P(BrowserSigns, RefusesOnceWhileTheBrowserRuns) {
    Present(GetParam().signs);
    flows::FormFront front(form_);
    EXPECT_EQ(flows::BrowserRunning(front, sandbox_.ProfilesText()).has_value(),
              GetParam().running);
    if (GetParam().running)
        ExpectOneRefusal();
    else
        EXPECT_TRUE(form_.boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Signs, BrowserSigns, testing::ValuesIn(kSignCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct PressCase {
    const char* name;
    bool backup; // else Restore
    unsigned signs;
};

std::ostream& operator<<(std::ostream& out, const PressCase& c) {
    return out << c.name;
}

const PressCase kPressCases[] = {
#ifndef _WIN32
    {"BackupBrowserWindow", true, BrowserWindow},
    {"RestoreBrowserWindow", false, BrowserWindow},
    {"BackupHeldProfileLock", true, TodaysWindows | HeldProfileLock},
    {"RestoreHeldProfileLock", false, TodaysWindows | HeldProfileLock},
#else
    {"BackupHeldProfileLock", true, HeldProfileLock},
    {"RestoreHeldProfileLock", false, HeldProfileLock},
#endif
    {"BackupHeldNestedLock", true, HeldNestedLock},
};

class PressWhileBrowserRuns : public BrowserCheck, public testing::WithParamInterface<PressCase> {};

TEST_P(PressWhileBrowserRuns, ShowsTheRefusalAndNothingElse) {
    const PressCase& c = GetParam();
    // An existing backup file, whose name the press would trim and then
    // offer to overwrite (Backup) or test and extract (Restore).
    const fs::path file = sandbox_.File("profiles.cvn");
    kit::WriteFile(file, "old backup");
    const std::u16string untrimmed = u"  " + file.u16string() + u" \t";
    const char* edit = c.backup ? "BackupFileEdit" : "RestoreFileEdit";
    form_.SetActivePage(c.backup ? 0 : 1);
    form_.SetText(edit, untrimmed);
    Present(c.signs);
    const kit::FileTree before = kit::Snapshot(sandbox_.root.path());

    if (c.backup)
        flows::BackupButtonClick(form_, form_, sandbox_.AppPath(), sandbox_.ProfilesText());
    else
        flows::RestoreButtonClick(form_, form_, sandbox_.AppPath(), sandbox_.ProfilesText());

    ExpectOneRefusal();
    EXPECT_EQ(form_.Text(edit), untrimmed);
    EXPECT_TRUE(form_.enabledCalls.empty());
    EXPECT_TRUE(form_.children.empty());
    EXPECT_EQ(kit::Difference(before, kit::Snapshot(sandbox_.root.path())), "");
}

INSTANTIATE_TEST_SUITE_P(Presses, PressWhileBrowserRuns, testing::ValuesIn(kPressCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The command line backs up while Firefox runs, here on a profile that its
// list names two folders down: it copies the profiles first, leaving that
// profile's lock files out, and what cannot be read without waiting on it
// (a FIFO), which it names; the live profiles stay as they were.
TEST_F(BrowserCheck, CommandLineCopiesWhileAProfileListedDeeperIsHeld) {
    Present(HeldNestedLock);
    std::vector<std::u16string> expected;
#ifndef _WIN32
    ASSERT_EQ(::mkfifo((NestedProfile() / "pipe").c_str(), 0600), 0);
    expected.push_back(texts::LeftOutWhileFirefoxRuns((NestedProfile() / "pipe").u16string()));
#endif
    expected.push_back(texts::kBackupDone);
    const fs::path file = sandbox_.File("while-running.cvn");
    form_.SetText("BackupFileEdit", file.u16string());
    const kit::FileTree before = kit::Snapshot(sandbox_.profiles);

    flows::RunBackup(form_, form_, sandbox_.AppPath(), sandbox_.ProfilesText(),
                          flows::WhileFirefoxRuns::BackUpSnapshot);

    EXPECT_EQ(form_.BoxTexts(), expected);
    EXPECT_EQ(form_.worksRun, 1); // the copy
    EXPECT_EQ(kit::Difference(before, kit::Snapshot(sandbox_.profiles)), "");
    const std::set<fs::path> entries = kit::ArchiveEntries(sandbox_.Archiver(), file);
    const fs::path nested = fs::path("sub") / "nested.default";
    EXPECT_TRUE(entries.contains(nested / "prefs.js"));
    for (const char* left : {".parentlock", "parent.lock", "lock", "pipe"})
        EXPECT_FALSE(entries.contains(nested / left)) << left;
}

#ifndef _WIN32
// A Firefox that starts while 7-Zip reads the closed profiles changes them
// under it: the failure names it beside 7-Zip's own reason, for the window
// and for the command line alike. A real start cannot be timed against
// 7-Zip's reading, so a stand-in answers for 7-Zip: while it runs, the
// profile's lock is taken, and it ends with the exit code of its warnings.
// (Under Wine other tests' windows titled like a browser's come and go,
// and a Firefox that is closed cannot be told there.)
class FirefoxStartsDuringTheRun : public FakeForm {
public:
    FirefoxStartsDuringTheRun(fs::path profile, bool starts)
        : profile_(std::move(profile)), starts_(starts) {}

    platform::ChildOutcome RunChild(const platform::ChildProcess& child,
                                    const platform::OutputSink&) override {
        children.push_back(child);
        if (starts_)
            started_ = std::make_unique<kit::HeldLock>(kit::ProfileLockFile(profile_));
        platform::ChildOutcome outcome;
        outcome.started = true;
        outcome.exitedNormally = true;
        outcome.exitCode = 1;
        return outcome;
    }

private:
    fs::path profile_;
    bool starts_;
    std::unique_ptr<kit::HeldLock> started_;
};

TEST_F(BrowserCheck, AFirefoxStartedDuringTheBackupIsNamed) {
    const std::u16string exitCode = texts::ArchiverExitCode(1);
    const struct {
        const char* name;
        bool starts;
        flows::WhileFirefoxRuns whileRunning;
        std::u16string reason;
    } cases[] = {
        {"Window", true, flows::WhileFirefoxRuns::Refuse,
         texts::FirefoxStartedDuringBackup(exitCode)},
        {"CommandLine", true, flows::WhileFirefoxRuns::BackUpSnapshot,
         texts::FirefoxStartedDuringBackup(exitCode)},
        {"NoFirefox", false, flows::WhileFirefoxRuns::BackUpSnapshot, exitCode},
    };
    ListNestedProfile();
    kit::WriteFile(kit::ProfileLockFile(NestedProfile()), "");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FirefoxStartsDuringTheRun form(NestedProfile(), c.starts);
        const fs::path file = sandbox_.File(std::string(c.name) + ".cvn");
        form.SetText("BackupFileEdit", file.u16string());
        flows::RunBackup(form, form, sandbox_.AppPath(), sandbox_.ProfilesText(),
                              c.whileRunning);
        EXPECT_EQ(form.BoxTexts(),
                  std::vector<std::u16string>{texts::WithReason(texts::kCannotCreate, c.reason)});
        EXPECT_EQ(form.children.size(), 1u);
        EXPECT_EQ(form.worksRun, 0); // Firefox was closed at the start: no copy
        EXPECT_FALSE(fs::exists(file));
    }
}
#endif

} // namespace
