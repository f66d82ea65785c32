// The browser guard: the title test, the search through the windows of a
// real (private) X server, and the profile locks of a running browser.

#include "firefox/BrowserGuard.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <stdlib.h>
#include <string>
#include <vector>

// The lock and window tests below hold Linux locks and make X windows; the
// Windows build runs the title table alone (its window walk and lock probe
// have tests of their own in tests/platform/windows/).
// Xlib last: its macros (None, Bool) clash with names in the headers above.
#ifndef _WIN32
#include "HeldLock.h"
#include "TempFolder.h"
#include "XServer.h"
#endif

namespace fs = std::filesystem;

namespace {

// In capitals because only the title is upper-cased before the comparison;
// SearchTextIsNotUpperCased shows what happens otherwise.
constexpr std::u16string_view kSearchText = u"MOZILLA FIREFOX";

// One title and the answer expected for it. The name becomes the end of the test's name, so it
// must be unique and free of blanks and punctuation.
struct TitleCase {
    const char* name;
    std::u16string title;
    bool names;
};

// GoogleTest prints a parameter through this operator; without it a failure would show the bytes
// of the struct.
std::ostream& operator<<(std::ostream& out, const TitleCase& c) {
    return out << c.name;
}

// A title of exactly `length` code units that ends with the given text.
std::u16string EndingAt(std::size_t length, std::u16string_view end) {
    // The end may not be longer than the length, as the unsigned difference would wrap.
    // EndingAt(254, u" - Mozilla Firefox") puts 236 x before the 18 units of the text.
    return std::u16string(length - end.size(), u'x') + std::u16string(end);
}

// A search for the name anywhere in the title would also accept NameFirstThenPage and NoBlanks, so
// the false rows are what pins the rule down. The length rows turn on one unit: at 254 the whole
// name is read, at 255 its final x falls outside. In NameEarlyIn300 the name ends at unit 23 and
// 277 more follow, so a long title is cut and not refused.
const TitleCase kTitleCases[] = {
    // The browser's name alone, in any letter case
    {"NameAlone", u"Mozilla Firefox", true},
    {"NameAloneLower", u"mozilla firefox", true},
    {"NameAloneCapitals", u"MOZILLA FIREFOX", true},
    {"NameAloneMixed", u"mOZILLA fIREFOx", true},
    {"NameWithBlankBefore", u" Mozilla Firefox", false},
    {"NameWithBlankAfter", u"Mozilla Firefox ", false},
    // Page name, " - ", browser's name
    {"PageThenName", u"Hello World - Mozilla Firefox", true},
    {"PageThenNameLower", u"hello world - mozilla firefox", true},
    {"PageThenNameWithNote", u"Hello World - Mozilla Firefox (Private Browsing)", true},
    {"NonAsciiPageName", u"Caf\u00e9 \u65e5\u672c - Mozilla Firefox", true},
    {"SeparatorAtStart", u" - Mozilla Firefox", true},
    {"NameTwice", u"Mozilla Firefox - Mozilla Firefox", true},
    {"OtherProgramsDocument", u"Text Editor - Mozilla Firefox notes.txt", true},
    // Today's separators: an em dash, and an en dash before it
    {"EmDash", u"Start Page \u2014 Mozilla Firefox", true},
    {"EmDashLower", u"start page \u2014 mozilla firefox", true},
    {"EnDash", u"Hello World \u2013 Mozilla Firefox", true},
    {"EmDashPrivate", u"Hello World \u2014 Mozilla Firefox Private Browsing", true},
    {"EmDashAtStart", u" \u2014 Mozilla Firefox", true},
    {"EmDashOtherProgramsDocument", u"Text Editor \u2014 Mozilla Firefox notes.txt", true},
    // Today's private window: the name and " Private Browsing", nothing more
    {"PrivateBrowsing", u"Mozilla Firefox Private Browsing", true},
    {"PrivateBrowsingCapitals", u"MOZILLA FIREFOX PRIVATE BROWSING", true},
    {"PrivateBrowsingBlankAfter", u"Mozilla Firefox Private Browsing ", false},
    {"PrivateBrowsingTwoBlanks", u"Mozilla Firefox  Private Browsing", false},
    {"PrivateBrowsingWithMore", u"Mozilla Firefox Private Browsing Mode", false},
    {"PrivateBrowsingAfterPage", u"Hello World Mozilla Firefox Private Browsing", false},
    // The name followed by other words, with no separator before it
    {"NameThenOtherWords", u"Mozilla Firefox Nightly", false},
    {"NameFirstThenPage", u"Mozilla Firefox - Hello World", false},
    {"NameFirstThenEmDashPage", u"Mozilla Firefox \u2014 Hello World", false},
    // Separators without a blank on each side, and other dashes
    {"NoBlankBefore", u"Hello World- Mozilla Firefox", false},
    {"NoBlankAfter", u"Hello World -Mozilla Firefox", false},
    {"NoBlanks", u"Hello World-Mozilla Firefox", false},
    {"NoSeparatorStart", u"- Mozilla Firefox", false},
    {"EmDashNoBlanks", u"Hello World\u2014Mozilla Firefox", false},
    {"EmDashNoBlankAfter", u"Hello World \u2014Mozilla Firefox", false},
    {"EnDashNoBlankBefore", u"Hello World\u2013 Mozilla Firefox", false},
    {"EmDashNoSeparatorStart", u"\u2014 Mozilla Firefox", false},
    {"UnicodeHyphen", u"Hello World \u2010 Mozilla Firefox", false},
    {"MinusSign", u"Hello World \u2212 Mozilla Firefox", false},
    {"HorizontalBar", u"Hello World \u2015 Mozilla Firefox", false},
    // Only ASCII letters are upper-cased: letters whose Unicode capitals
    // would spell the name do not.
    {"DotlessI", u"Hello - Moz\u0131lla Firefox", false},
    {"FiLigature", u"Hello - Mozilla \ufb01refox", false},
    {"FullwidthLetters", u"Hello - \uff2dozilla Firefox", false},
    // Only the first 254 code units are read
    {"EndsAtUnit254", EndingAt(254, u" - Mozilla Firefox"), true},
    {"EndsAtUnit255", EndingAt(255, u" - Mozilla Firefox"), false},
    {"EmDashEndsAtUnit254", EndingAt(254, u" \u2014 Mozilla Firefox"), true},
    {"EmDashEndsAtUnit255", EndingAt(255, u" \u2014 Mozilla Firefox"), false},
    {"NameAt300", EndingAt(300, u" - Mozilla Firefox"), false},
    {"NameEarlyIn300", u"Hello - Mozilla Firefox" + std::u16string(277, u'x'), true},
    {"Empty", u"", false},
};

// The table's tests register as Titles/TitleTest, so the plain tests named TitleTest further down
// form a suite of their own and do not use this class.
class TitleTest : public testing::TestWithParam<TitleCase> {};

TEST_P(TitleTest, NamesTheBrowserOnlyAsTheTitleRuleSays) {
    EXPECT_EQ(firefox::TitleNamesBrowser(GetParam().title, kSearchText), GetParam().names);
}

// The row's name replaces its index, so a failing test ends in /EmDash and not in a number.
INSTANTIATE_TEST_SUITE_P(Titles, TitleTest, testing::ValuesIn(kTitleCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Tries the accepted forms with a search text in mixed case. The title becomes MOZILLA FIREFOX,
// which differs from the text as given, so a caller has to pass capitals.
TEST(TitleTest, SearchTextIsNotUpperCased) {
    EXPECT_FALSE(firefox::TitleNamesBrowser(u"Mozilla Firefox", u"Mozilla Firefox"));
    EXPECT_FALSE(firefox::TitleNamesBrowser(u"Page - Mozilla Firefox", u"Mozilla Firefox"));
    EXPECT_FALSE(firefox::TitleNamesBrowser(u"Page \u2014 Mozilla Firefox", u"Mozilla Firefox"));
    EXPECT_FALSE(firefox::TitleNamesBrowser(u"Mozilla Firefox Private Browsing", u"Mozilla Firefox"));
}

// The separators and the private ending go with whichever name is passed, and a title with another
// browser name does not match.
TEST(TitleTest, AnotherSearchTextTakesTheSameForms) {
    EXPECT_TRUE(firefox::TitleNamesBrowser(u"Page \u2014 Firefox Nightly", u"FIREFOX NIGHTLY"));
    EXPECT_TRUE(firefox::TitleNamesBrowser(u"Firefox Nightly Private Browsing", u"FIREFOX NIGHTLY"));
    EXPECT_FALSE(firefox::TitleNamesBrowser(u"Mozilla Firefox Private Browsing", u"FIREFOX NIGHTLY"));
}

#ifndef _WIN32
// ---------------------------------------------------------------------------
// Profiles held by a running browser

void Touch(const fs::path& file) {
    // The temporary stream closes at the end of the statement, so the file is there and closed
    // before the next step of a case. The folder must exist already, since a failed open is not
    // reported.
    std::ofstream(file).put('\n');
}

// The content is built by a function because the temporary folder does not exist yet when the
// table is made. Locks put into held belong to the test, which drops them to play the browser's
// end. Rows that leave out listed get an empty list.
struct ProfilesCase {
    const char* name;
    // Builds the profiles folder; may hand back locks to hold during the probe.
    std::function<void(const fs::path& profiles, std::vector<std::unique_ptr<kit::HeldLock>>& held)>
        build;
    bool inUse;
    // The profiles that Firefox's list names, relative to the profiles folder.
    std::vector<fs::path> listed = {};
};

std::ostream& operator<<(std::ostream& out, const ProfilesCase& c) {
    return out << c.name;
}

// What a browser that has ended leaves behind: the lock file, unlocked, and
// a lock link that points nowhere.
void LeftBehind(const fs::path& profile) {
    Touch(profile / ".parentlock");
    // The target is stored as plain text and need not exist, so the link can be made although
    // nothing bears that name.
    fs::create_symlink("127.0.1.1:+4242", profile / "lock");
}

// The rows vary where a lock file lies, whether it is held and whether the list names its folder.
// The file or the link alone is no sign of a running browser. A held .parentlock is one, provided
// that its folder lies directly in the profiles folder or is named by the list.
const ProfilesCase kProfilesCases[] = {
    {"NoProfiles", [](const fs::path&, auto&) {}, false},
    {"NeverUsed", [](const fs::path& p, auto&) { fs::create_directory(p / "abc.default-release"); },
     false},
    {"StaleParentLock",
     [](const fs::path& p, auto&) {
         fs::create_directory(p / "abc.default-release");
         Touch(p / "abc.default-release" / ".parentlock");
     },
     false},
    {"DanglingLockLink",
     [](const fs::path& p, auto&) {
         fs::create_directory(p / "abc.default-release");
         fs::create_symlink("127.0.1.1:+4242", p / "abc.default-release" / "lock");
     },
     false},
    {"LeftBehindByEndedBrowser",
     [](const fs::path& p, auto&) {
         fs::create_directory(p / "abc.default-release");
         LeftBehind(p / "abc.default-release");
     },
     false},
    {"HeldByRunningBrowser",
     [](const fs::path& p, auto& held) {
         fs::create_directory(p / "abc.default-release");
         LeftBehind(p / "abc.default-release");
         // The leftovers are the same as in the row above, so the held lock is all that turns the
         // answer to true.
         held.push_back(std::make_unique<kit::HeldLock>(p / "abc.default-release" / ".parentlock"));
     },
     true},
    {"OneOfSeveralHeld",
     [](const fs::path& p, auto& held) {
         // All three folders have the lock file and one is held, so the probe may not settle for
         // the first unlocked one it meets.
         for (const char* name : {"a.default", "b.work", "Crash Reports"}) {
             fs::create_directory(p / name);
             Touch(p / name / ".parentlock");
         }
         held.push_back(std::make_unique<kit::HeldLock>(p / "b.work" / ".parentlock"));
     },
     true},
    {"HeldLockNotDirectlyInside",
     [](const fs::path& p, auto& held) {
         // Two folders down and not listed, so the lock is not looked for there although it is
         // held. HeldLockListedDeeper has the same depth and differs by its list entry.
         fs::create_directories(p / "old" / "abc.default");
         held.push_back(std::make_unique<kit::HeldLock>(p / "old" / "abc.default" / ".parentlock"));
     },
     false},
    {"HeldLockListedDeeper",
     [](const fs::path& p, auto& held) {
         fs::create_directories(p / "sub" / "abc.default");
         held.push_back(std::make_unique<kit::HeldLock>(p / "sub" / "abc.default" / ".parentlock"));
     },
     true,
     {"sub/abc.default"}},
    {"UnlistedHeldBesideListed",
     [](const fs::path& p, auto& held) {
         // A listed profile does not bring in its neighbours: the held lock lies in old.default,
         // while the list leads to abc.default alone.
         fs::create_directories(p / "sub" / "abc.default");
         fs::create_directories(p / "sub" / "old.default");
         Touch(p / "sub" / "abc.default" / ".parentlock");
         held.push_back(std::make_unique<kit::HeldLock>(p / "sub" / "old.default" / ".parentlock"));
     },
     false,
     {"sub/abc.default"}},
    {"HeldLockOfAnotherName",
     [](const fs::path& p, auto& held) {
         // The folder is one that is searched, but a lock on a file other than .parentlock must
         // not count.
         fs::create_directory(p / "abc.default");
         held.push_back(std::make_unique<kit::HeldLock>(p / "abc.default" / "places.sqlite"));
     },
     false},
};

class ProfilesTest : public testing::TestWithParam<ProfilesCase> {};

// Probes the same folder twice, with the locks of the case and then with none, so the second
// answer shows that the files left on disk do not matter.
TEST_P(ProfilesTest, InUseOnlyWhileAnotherProcessHoldsTheLock) {
    kit::TempFolder temp;
    const fs::path profiles = temp.path() / "firefox";
    fs::create_directory(profiles);
    // Declared after temp, so that the locks are released before the folder is removed even if an
    // exception ends the test.
    std::vector<std::unique_ptr<kit::HeldLock>> held;
    GetParam().build(profiles, held);

    // Takes the place of reading Firefox's list: it returns the row's paths under the folder it is
    // handed, such as that folder followed by sub/abc.default.
    const firefox::ListedProfiles listed = [&](const std::u16string& folder) {
        std::vector<std::u16string> folders;
        for (const fs::path& profile : GetParam().listed)
            folders.push_back((fs::path(folder) / profile).u16string());
        return folders;
    };

    EXPECT_EQ(firefox::IsAnyProfileInUse(profiles.u16string(), listed), GetParam().inUse);

    held.clear(); // the browser ends; its lock file stays
    EXPECT_FALSE(firefox::IsAnyProfileInUse(profiles.u16string(), listed));
}

INSTANTIATE_TEST_SUITE_P(Profiles, ProfilesTest, testing::ValuesIn(kProfilesCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Without a list argument, a folder that does not exist and an empty name both give a plain no
// instead of an error.
TEST(ProfilesTest, MissingProfilesFolderIsNoSign) {
    kit::TempFolder temp;
    EXPECT_FALSE(firefox::IsAnyProfileInUse((temp.path() / "missing").u16string()));
    EXPECT_FALSE(firefox::IsAnyProfileInUse(u""));
}

// ---------------------------------------------------------------------------
// Searching the windows of an X server

class FindBrowserWindowTest : public testing::Test {
protected:
    // One server serves the whole suite, so it is started once and its windows are shared state
    // between the tests.
    static void SetUpTestSuite() { server = std::make_unique<PrivateXServer>(); }
    static void TearDownTestSuite() { server.reset(); }
    // Windows would otherwise outlive their test on the shared server, and NoWindowsNoBrowser
    // could not hold in every order of the tests.
    void TearDown() override { server->Clear(); }

    // Xlib queues requests on the client's side; without the sync the search could run before a
    // window or its title has reached the server.
    static platform::WindowHandle Find() {
        server->Sync();
        return firefox::FindBrowserWindow(std::u16string(kSearchText));
    }

    // Static because SetUpTestSuite runs without a fixture object, and each test gets a new object
    // while the server stays.
    static inline std::unique_ptr<PrivateXServer> server;
};

TEST_F(FindBrowserWindowTest, NoWindowsNoBrowser) {
    EXPECT_EQ(Find(), platform::kNoWindow);
}

TEST_F(FindBrowserWindowTest, TodaysTitlesAreFound) {
    // Stays for the whole test, so each title has to be found beside a window that does not match.
    server->SetNetWmName(server->MakeWindow(), "Mozilla Thunderbird");
    EXPECT_EQ(Find(), platform::kNoWindow);
    for (const char* title :
         {"Hello World \u2014 Mozilla Firefox", "Mozilla Firefox Private Browsing"}) {
        SCOPED_TRACE(title);
        const Window window = server->MakeWindow();
        server->SetNetWmName(window, title);
        EXPECT_EQ(Find(), window);
        // Removed so that the next title is tried with no other matching window present.
        XDestroyWindow(server->display(), window);
    }
}

// X puts a new window on top of its siblings, so the order of making runs from the bottom up. The
// search passes over the top window and stops at the middle one. Raising the lowest changes the
// stacking alone and with it the answer, so the age of the windows plays no part.
TEST_F(FindBrowserWindowTest, FirstMatchFromTheTopDown) {
    const Window lowest = server->MakeWindow();
    server->SetNetWmName(lowest, "Lowest - Mozilla Firefox");
    const Window middle = server->MakeWindow();
    server->SetNetWmName(middle, "Middle - Mozilla Firefox");
    server->SetNetWmName(server->MakeWindow(), "Top - Text Editor"); // on top, no match
    EXPECT_EQ(Find(), middle);

    XRaiseWindow(server->display(), lowest);
    EXPECT_EQ(Find(), lowest);
}

TEST_F(FindBrowserWindowTest, HiddenWindowCounts) {
    server->SetNetWmName(server->MakeWindow(), "Visible");
    const Window hidden = server->MakeWindow(false);
    // Set through another call than the titles in the other tests, so this one also covers the
    // second way a title can be stored.
    server->SetCompoundTextWmName(hidden, "Mozilla Firefox");
    EXPECT_EQ(Find(), hidden);
}

// A window manager puts a client window inside a frame of its own. The search must look into the
// untitled frame and return the client's handle, not the frame's. WM_STATE is the property that
// window managers set on clients, which tells them from other child windows.
TEST_F(FindBrowserWindowTest, ClientInsideAnUntitledFrame) {
    const Window frame = server->MakeWindow();
    const Window client = server->MakeChild(frame);
    server->SetWmState(client);
    server->SetNetWmName(client, "Start Page - Mozilla Firefox");
    EXPECT_EQ(Find(), client);
}

TEST_F(FindBrowserWindowTest, NoDisplayNoBrowser) {
    server->SetNetWmName(server->MakeWindow(), "Mozilla Firefox");
    // Proves that the window can be found, so the empty answers that follow come from the display
    // name alone.
    ASSERT_NE(Find(), platform::kNoWindow);

    // DISPLAY holds for the whole process, so the server's name is put back at the end for later
    // tests. The checks in between are EXPECTs, which let the test reach that line after a
    // failure.
    const std::string own = server->name();
    for (const char* display : {"", ":4711.0"}) {
        SCOPED_TRACE(display);
        ::setenv("DISPLAY", display, 1);
        EXPECT_EQ(firefox::FindBrowserWindow(std::u16string(kSearchText)), platform::kNoWindow);
    }
    ::unsetenv("DISPLAY");
    // An unset variable is a third case, which getenv reports as null and not as an empty text.
    EXPECT_EQ(firefox::FindBrowserWindow(std::u16string(kSearchText)), platform::kNoWindow);
    ::setenv("DISPLAY", own.c_str(), 1);
}

#endif // _WIN32

} // namespace
