// The window walk and the profile lock probe on Windows (here Wine): real
// top-level windows, of this process and of another one, and a parent.lock
// held open by another process.

#include "HeldByOtherProcess.h"
#include "firefox/BrowserGuard.h"
#include "platform/ProfileLock.h"
#include "platform/TopLevelWindows.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>
#include <windows.h>

namespace fs = std::filesystem;

namespace {

using platform::WindowHandle;

// In capitals while the titles below are in mixed case, so these tests also need the finder to
// ignore case.
const std::u16string kSearchText = u"MOZILLA FIREFOX";

// Top-level windows of this process, destroyed with the object.
class OwnWindows {
public:
    // The class stays registered when the object goes, so a later object's call in the same
    // process fails as a duplicate and its windows use the first registration.
    OwnWindows() {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"CorvaneTestWindow";
        RegisterClassW(&windowClass);
    }
    // DestroyWindow works only on the thread that created the window, so an object must be filled
    // and destroyed on one thread.
    ~OwnWindows() {
        for (HWND window : windows_)
            DestroyWindow(window);
    }
    // A copy would destroy the same handles a second time.
    OwnWindows(const OwnWindows&) = delete;
    OwnWindows& operator=(const OwnWindows&) = delete;

    // Each new window goes on top of the others.
    WindowHandle Make(const std::u16string& title, bool visible = true) {
        // wchar_t has 16 bits on Windows, so copying unit by unit keeps surrogate pairs whole.
        const std::wstring text(title.begin(), title.end());
        const HWND window = CreateWindowExW(WS_EX_NOACTIVATE, L"CorvaneTestWindow", text.c_str(),
                                            WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                                            GetModuleHandleW(nullptr), nullptr);
        EXPECT_NE(window, nullptr);
        // Without WS_VISIBLE the window starts hidden. SW_SHOWNA shows it without activating it,
        // so the order depends on creation, not on focus.
        if (visible)
            ShowWindow(window, SW_SHOWNA);
        windows_.push_back(window);
        return reinterpret_cast<WindowHandle>(window);
    }

private:
    std::vector<HWND> windows_;
};

// Every window the walk hands over, in its order.
std::vector<std::pair<WindowHandle, std::u16string>> Walk() {
    std::vector<std::pair<WindowHandle, std::u16string>> seen;
    // The visitor answers false each time, so the walk runs to its end and must return kNoWindow.
    // ASSERT_EQ would not compile here, as the function returns a value.
    EXPECT_EQ(
        platform::WalkTopLevelWindows([&seen](WindowHandle window, const std::u16string& title) {
            seen.emplace_back(window, title);
            return false;
        }),
        platform::kNoWindow);
    return seen;
}

// The walk's order of the given windows (Wine's own windows are left out).
std::vector<WindowHandle> OrderOf(const std::vector<WindowHandle>& windows) {
    // The order of the argument has no effect, and a window the walk missed is absent from the
    // result, so one comparison checks both presence and order.
    std::vector<WindowHandle> order;
    for (const auto& [window, title] : Walk())
        if (std::find(windows.begin(), windows.end(), window) != windows.end())
            order.push_back(window);
    return order;
}

// Empty optional means the window was not walked; an empty string means it was walked and has no
// title.
std::optional<std::u16string> TitleSeenFor(WindowHandle window) {
    for (const auto& [handle, title] : Walk())
        if (handle == window)
            return title;
    return std::nullopt;
}

TEST(WindowsWindowWalk, FindsAnotherProcessesBrowserWindowsOfEveryTitleForm) {
    const HeldByOtherProcess other(u"window", u"Mozilla Thunderbird");
    // Shows that the walk reaches this window, so the kNoWindow that follows means its title did
    // not match.
    EXPECT_EQ(TitleSeenFor(other.window()), u"Mozilla Thunderbird");
    EXPECT_EQ(firefox::FindBrowserWindow(kSearchText), platform::kNoWindow);
    // Each browser window lives for one pass only. The next pass expects its own window, and the
    // check after the loop expects none, while the Thunderbird window stays open throughout.
    for (const std::u16string title :
         {u"Hello - Mozilla Firefox", u"Start Page \u2014 Mozilla Firefox",
          u"Mozilla Firefox Private Browsing"}) {
        const HeldByOtherProcess browser(u"window", title);
        // If the helper had no window, its kNoWindow would equal the answer for nothing found and
        // the next check would prove nothing.
        ASSERT_NE(browser.window(), platform::kNoWindow);
        EXPECT_EQ(firefox::FindBrowserWindow(kSearchText), browser.window());
    }
    EXPECT_EQ(firefox::FindBrowserWindow(kSearchText), platform::kNoWindow);
}

TEST(WindowsWindowWalk, HiddenWindowOfAnotherProcessCounts) {
    const HeldByOtherProcess hidden(u"hidden-window", u"Mozilla Firefox");
    EXPECT_EQ(firefox::FindBrowserWindow(kSearchText), hidden.window());
}

TEST(WindowsWindowWalk, FromTheTopOfTheStackingOrderDown) {
    OwnWindows own;
    const WindowHandle lowest = own.Make(u"Lowest - Mozilla Firefox");
    const WindowHandle middle = own.Make(u"Middle - Mozilla Firefox", false);
    const WindowHandle top = own.Make(u"Top - Text Editor");
    EXPECT_EQ(OrderOf({lowest, middle, top}), (std::vector<WindowHandle>{top, middle, lowest}));
    // The topmost window lacks the text, so the hidden middle one is the first match, ahead of the
    // visible lowest one.
    EXPECT_EQ(firefox::FindBrowserWindow(kSearchText), middle);

    // Raising a window changes the answer although no title changed. The two flags NOMOVE and
    // NOSIZE make the zeros for position and size count for nothing.
    SetWindowPos(reinterpret_cast<HWND>(lowest), HWND_TOP, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_EQ(OrderOf({lowest, middle, top}), (std::vector<WindowHandle>{lowest, top, middle}));
    EXPECT_EQ(firefox::FindBrowserWindow(kSearchText), lowest);

    // The walk stops where the visitor says so.
    std::vector<WindowHandle> visited;
    EXPECT_EQ(platform::WalkTopLevelWindows([&](WindowHandle window, const std::u16string&) {
                  visited.push_back(window);
                  return window == top;
              }),
              top);
    EXPECT_EQ(visited.back(), top);
    // The middle window now lies below the top one, so a visit to it would mean the walk went on
    // after the visitor answered true.
    EXPECT_EQ(std::count(visited.begin(), visited.end(), middle), 0);
}

struct TitleCase {
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* name;
    std::u16string title;
    std::u16string seen;
};

// Lets GoogleTest print the case by name in its messages; otherwise it would dump the object's
// bytes.
std::ostream& operator<<(std::ostream& out, const TitleCase& c) {
    return out << c.name;
}

// Lengths count UTF-16 units, and 254 is the most that is seen. In the last case 253 units and a
// pair make 255, so the cut falls between the halves and leaves the lone high surrogate D83E.
const TitleCase kTitleCases[] = {
    {"NonAscii", u"\u65e5\u672c\u8a9e \u2014 Mozilla Firefox \U0001F98A",
     u"\u65e5\u672c\u8a9e \u2014 Mozilla Firefox \U0001F98A"},
    // The window above has a long title; what it left in the walk's buffer
    // must not show as this window's title.
    {"Untitled", u"", u""},
    {"Short", u"a", u"a"},
    {"LongTitleCutTo254", std::u16string(300, u'x'), std::u16string(254, u'x')},
    {"Exactly254", std::u16string(254, u'y'), std::u16string(254, u'y')},
    {"CutInsideAPair", std::u16string(253, u'x') + u"\U0001F98A",
     std::u16string(253, u'x') + u'\xd83e'},
};

class WindowsTitleTest : public testing::TestWithParam<TitleCase> {};

TEST_P(WindowsTitleTest, TitleAsTheSystemGivesIt) {
    OwnWindows own;
    own.Make(u"Below");
    const WindowHandle window = own.Make(GetParam().title);
    own.Make(std::u16string(280, u'z')); // above: walked first, fills the buffer
    const auto title = TitleSeenFor(window);
    // Reading an empty optional is undefined, so the test must stop here if the window was missed.
    ASSERT_TRUE(title.has_value()) << "window not walked";
    EXPECT_EQ(*title, GetParam().seen);
}

INSTANTIATE_TEST_SUITE_P(Titles, WindowsTitleTest, testing::ValuesIn(kTitleCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Profiles held by a running browser

class TempFolder {
public:
    TempFolder() {
        path_ =
            fs::temp_directory_path() / ("corvane-lock-" + std::to_string(std::random_device{}()));
        fs::create_directories(path_);
    }
    // The error_code overload keeps a failed deletion from throwing out of the destructor.
    ~TempFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

void Touch(const fs::path& file) {
    // The temporary stream closes at the end of the statement, so the test itself keeps no handle
    // on the file.
    std::ofstream(file).put('\n');
}

using Held = std::vector<std::unique_ptr<HeldByOtherProcess>>;

// The lock lasts as long as its entry in held. Some cases name a file that does not exist yet, so
// the helper has to create it, and one later checks that existing content survives.
void HoldLock(Held& held, const fs::path& file, const char16_t* mode = u"lock") {
    held.push_back(std::make_unique<HeldByOtherProcess>(mode, file.u16string()));
}

struct ProfilesCase {
    const char* name;
    // Fills the empty profiles folder. Holders go into held so that they outlive this call.
    std::function<void(const fs::path& profiles, Held& held)> build;
    bool inUse;
};

std::ostream& operator<<(std::ostream& out, const ProfilesCase& c) {
    return out << c.name;
}

const ProfilesCase kProfilesCases[] = {
    {"NoProfiles", [](const fs::path&, Held&) {}, false},
    {"NeverUsed", [](const fs::path& p, Held&) { fs::create_directory(p / "abc.default-release"); },
     false},
    {"LeftBehindByEndedBrowser",
     [](const fs::path& p, Held&) {
         fs::create_directory(p / "abc.default-release");
         // The file alone must not count as use: it is there, but no process has it open.
         Touch(p / "abc.default-release" / "parent.lock");
     },
     false},
    {"HeldByRunningBrowser",
     [](const fs::path& p, Held& held) {
         fs::create_directory(p / "abc.default-release");
         HoldLock(held, p / "abc.default-release" / "parent.lock");
     },
     true},
    {"OneOfSeveralHeld",
     [](const fs::path& p, Held& held) {
         // All three folders get a lock file but only b.work's is held, so a free one must not end
         // the search.
         for (const char* name : {"a.default", "b.work", "Crash Reports"}) {
             fs::create_directory(p / name);
             Touch(p / name / "parent.lock");
         }
         HoldLock(held, p / "b.work" / "parent.lock");
     },
     true},
    {"HeldOpenWithSharing",
     [](const fs::path& p, Held& held) {
         fs::create_directory(p / "abc.default");
         // The file is open in another process here too, but with sharing, so what counts is the
         // refusal to share.
         HoldLock(held, p / "abc.default" / "parent.lock", u"shared-lock");
     },
     false},
    {"HeldLockNotDirectlyInside",
     [](const fs::path& p, Held& held) {
         // The held lock is two levels down; only folders directly inside the profiles folder
         // count.
         fs::create_directories(p / "old" / "abc.default");
         HoldLock(held, p / "old" / "abc.default" / "parent.lock");
     },
     false},
    {"HeldFileOfAnotherName",
     [](const fs::path& p, Held& held) {
         fs::create_directory(p / "abc.default");
         HoldLock(held, p / "abc.default" / "places.sqlite");
     },
     false},
};

class WindowsProfilesTest : public testing::TestWithParam<ProfilesCase> {};

TEST_P(WindowsProfilesTest, InUseOnlyWhileAnotherProcessHoldsTheLock) {
    TempFolder temp;
    const fs::path profiles = temp.path() / "Profiles";
    fs::create_directory(profiles);
    // Declared after temp and so destroyed first: Windows may refuse to delete a file that another
    // process still holds.
    Held held;
    GetParam().build(profiles, held);

    EXPECT_EQ(firefox::IsAnyProfileInUse(profiles.u16string()), GetParam().inUse);

    // Every case must now answer false, the held ones included. The next probe follows at once, so
    // this relies on the holders having let go when clear returns.
    held.clear(); // the browser ends; its lock file stays
    EXPECT_FALSE(firefox::IsAnyProfileInUse(profiles.u16string()));
}

INSTANTIATE_TEST_SUITE_P(Profiles, WindowsProfilesTest, testing::ValuesIn(kProfilesCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WindowsProfileLock, ProbeLeavesTheLockFileAsItWas) {
    TempFolder temp;
    const fs::path lock = temp.path() / "parent.lock";
    EXPECT_FALSE(platform::IsProfileLocked(temp.path().u16string()));
    EXPECT_FALSE(fs::exists(lock)); // the probe creates nothing
    std::ofstream(lock) << "kept";
    {
        Held held;
        // The holder ends with this block, so the probe after it meets a free file with content.
        HoldLock(held, lock);
        EXPECT_TRUE(platform::IsProfileLocked(temp.path().u16string()));
    }
    EXPECT_FALSE(platform::IsProfileLocked(temp.path().u16string()));
    std::ifstream in(lock);
    // Unchanged content shows that neither the probes nor the holder truncated the file.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "kept");
}

} // namespace
