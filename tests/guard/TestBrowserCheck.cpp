// The browser check as the flows meet it: with a browser window or a held
// profile lock present it shows its one refusal, and a press of Backup or
// Restore then does nothing else. Linux makes its windows on an X server of
// its own; the Windows build holds a profile lock from another Wine process
// (the window walk there has tests of its own in tests/platform/windows/).

#include "FakeForm.h"
#include "FileTree.h"
#include "HeldLock.h"
#include "Sandbox.h"
#include "operations/BackupOperation.h"
#include "operations/Checks.h"
#include "operations/RestoreOperation.h"
#include "operations/Texts.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>

// Xlib last: its macros (None, Bool, Status) clash with names in the headers above.
#ifndef _WIN32
#include "XServer.h"
#endif

namespace fs = std::filesystem;
using kit::FakeForm;

namespace texts = operations::texts;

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
#ifndef _WIN32
        server->Sync();
        if (signs & NoDisplay)
            ::unsetenv("DISPLAY");
#endif
    }

    void ExpectOneRefusal() const {
        ASSERT_EQ(form_.boxes.size(), 1u);
        EXPECT_EQ(form_.boxes[0].kind, operations::BoxKind::Information);
        EXPECT_EQ(form_.boxes[0].text, kRefusal);
        EXPECT_EQ(form_.boxes[0].buttons, operations::BoxButtons(operations::BoxButton::No));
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
};

class BrowserSigns : public BrowserCheck, public testing::WithParamInterface<SignCase> {};

TEST_P(BrowserSigns, RefusesOnceWhileTheBrowserRuns) {
    Present(GetParam().signs);
    EXPECT_EQ(operations::BrowserRunning(form_, sandbox_.ProfilesText()), GetParam().running);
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
        operations::BackupButtonClick(form_, form_, sandbox_.AppPath(), sandbox_.ProfilesText());
    else
        operations::RestoreButtonClick(form_, form_, sandbox_.AppPath(), sandbox_.ProfilesText());

    ExpectOneRefusal();
    EXPECT_EQ(form_.Text(edit), untrimmed);
    EXPECT_TRUE(form_.enabledCalls.empty());
    EXPECT_TRUE(form_.children.empty());
    EXPECT_EQ(kit::Difference(before, kit::Snapshot(sandbox_.root.path())), "");
}

INSTANTIATE_TEST_SUITE_P(Presses, PressWhileBrowserRuns, testing::ValuesIn(kPressCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
