// The walk through the top-level windows of a real (private) X server: the
// order, the titles in each of their encodings, window manager frames, and
// windows that vanish while the walk reads them.

#include "platform/TopLevelWindows.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Xlib last: its macros (None, Bool) clash with names in the headers above.
#include "XServer.h"

namespace {

using platform::WindowHandle;

// One server process serves a whole suite, as starting one for each test would be slow, and the
// windows are cleared after each test. The tests compare exact orders and counts, so a window left
// over from an earlier test would break them.
class TopLevelWindowsTest : public testing::Test {
protected:
    static void SetUpTestSuite() { server = std::make_unique<PrivateXServer>(); }
    static void TearDownTestSuite() { server.reset(); }
    void TearDown() override { server->Clear(); }

    // Every window the walk hands over, in its order.
    static std::vector<std::pair<WindowHandle, std::u16string>> Walk() {
        // Requests on the test's connection may still wait in Xlib's buffer. The walk reads
        // through a connection of its own and would miss windows or titles that have not reached
        // the server.
        server->Sync();
        std::vector<std::pair<WindowHandle, std::u16string>> seen;
        const WindowHandle stopped = platform::WalkTopLevelWindows(
            [&seen](WindowHandle window, const std::u16string& title) {
                seen.emplace_back(window, title);
                // False asks for the next window. As no visit claims a window, the walk must end
                // with kNoWindow.
                return false;
            });
        EXPECT_EQ(stopped, platform::kNoWindow);
        return seen;
    }

    // Nothing means that the walk did not hand over the window; an empty string means that it did,
    // without a title. The title tests need to tell the two apart.
    static std::optional<std::u16string> TitleSeenFor(Window window) {
        for (const auto& [handle, title] : Walk())
            if (handle == window)
                return title;
        return std::nullopt;
    }

    // Static because the suite's set-up runs before a fixture object exists.
    static inline std::unique_ptr<PrivateXServer> server;
};

// A new window goes on top of its siblings, so the walk meets them in reverse order of creation.
// The unmapped window keeps its place in the stacking order and is walked like the others.
TEST_F(TopLevelWindowsTest, FromTheTopOfTheStackingOrderDown) {
    const Window first = server->MakeWindow();
    const Window hidden = server->MakeWindow(false);
    const Window last = server->MakeWindow();
    using Seen = std::vector<WindowHandle>;
    auto order = [] {
        Seen handles;
        for (const auto& entry : Walk())
            handles.push_back(entry.first);
        return handles;
    };
    EXPECT_EQ(order(), (Seen{last, hidden, first}));

    // Raising takes last, hidden, first to first, last, hidden; lowering the last one then gives
    // first, hidden, last. Walk syncs before it reads, so neither request needs a sync here.
    XRaiseWindow(server->display(), first);
    EXPECT_EQ(order(), (Seen{first, last, hidden}));
    XLowerWindow(server->display(), last);
    EXPECT_EQ(order(), (Seen{first, hidden, last}));
}

TEST_F(TopLevelWindowsTest, StopsWhereTheVisitorSaysSo) {
    server->MakeWindow();
    const Window second = server->MakeWindow();
    const Window top = server->MakeWindow();
    server->Sync();
    std::vector<WindowHandle> visited;
    const WindowHandle stopped =
        platform::WalkTopLevelWindows([&](WindowHandle window, const std::u16string&) {
            visited.push_back(window);
            return window == second;
        });
    // The walk returns the window at which the visitor said true. The window made first lies below
    // it and must not be visited.
    EXPECT_EQ(stopped, second);
    EXPECT_EQ(visited, (std::vector<WindowHandle>{top, second}));
}

// For a frame, the window returned by make is the client inside it, since the walk must hand over
// the client's handle and not the frame's.
struct TitleCase {
    const char* name;
    // Makes the window (and whatever it holds); returns the window the walk
    // should name.
    std::function<Window(const PrivateXServer&)> make;
    std::u16string title;
};

// GoogleTest prints a failing parameter through this operator; without it the message would show
// the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const TitleCase& c) {
    return out << c.name;
}

// 300 code units: 9 before the digits, 291 digits.
const std::string kThreeHundred = [] {
    // The six letters take two bytes each in UTF-8, so the whole string has 306 bytes but 300
    // UTF-16 units. A limit counted in bytes would cut it at another place than the expected one.
    std::string title = "\u041f\u0440\u0438\u0432\u0435\u0442 - ";
    for (int i = 0; i < 291; ++i)
        title += static_cast<char>('0' + i % 10);
    return title;
}();

const TitleCase kTitleCases[] = {
    {"NetWmNameUtf8",
     [](const PrivateXServer& s) {
         const Window w = s.MakeWindow();
         s.SetNetWmName(w, "\u65e5\u672c\u8a9e \u2014 Mozilla Firefox \U0001F98A");
         return w;
     },
     u"\u65e5\u672c\u8a9e \u2014 Mozilla Firefox \U0001F98A"},
    {"WmNameCompoundText",
     [](const PrivateXServer& s) {
         const Window w = s.MakeWindow();
         s.SetCompoundTextWmName(
             w, "\u041f\u0440\u0438\u0432\u0435\u0442 \u65e5\u672c \u2014 Mozilla Firefox");
         return w;
     },
     u"\u041f\u0440\u0438\u0432\u0435\u0442 \u65e5\u672c \u2014 Mozilla Firefox"},
    {"WmNameLatin1",
     [](const PrivateXServer& s) {
         const Window w = s.MakeWindow();
         s.SetLatin1WmName(w, "Caf\xe9 - Mozilla Firefox");
         return w;
     },
     u"Caf\u00e9 - Mozilla Firefox"},
    {"NetWmNameBeforeWmName",
     [](const PrivateXServer& s) {
         const Window w = s.MakeWindow();
         s.SetLatin1WmName(w, "Old");
         s.SetNetWmName(w, "New");
         return w;
     },
     u"New"},
    {"HiddenWindow",
     [](const PrivateXServer& s) {
         const Window w = s.MakeWindow(false);
         s.SetNetWmName(w, "Hidden - Mozilla Firefox");
         return w;
     },
     u"Hidden - Mozilla Firefox"},
    {"Untitled", [](const PrivateXServer& s) { return s.MakeWindow(); }, u""},
    {"UntitledClient",
     [](const PrivateXServer& s) {
         const Window w = s.MakeWindow();
         // The WM_STATE property marks a window as a client. This one carries it itself, so its
         // empty title stands and the child's must not be taken instead.
         s.SetWmState(w);
         s.SetNetWmName(s.MakeChild(w), "A child is no client");
         return w;
     },
     u""},
    {"FrameHoldsClient",
     [](const PrivateXServer& s) {
         const Window frame = s.MakeWindow();
         s.MakeChild(frame); // the frame's own decorations come first
         // The client is the second child, so the search has to go on past a child that has no
         // state property.
         const Window client = s.MakeChild(frame);
         s.SetWmState(client);
         s.SetCompoundTextWmName(client, "Hello World \u2014 Mozilla Firefox");
         return client;
     },
     u"Hello World \u2014 Mozilla Firefox"},
    {"FrameHoldsWrappedClient",
     [](const PrivateXServer& s) {
         const Window frame = s.MakeWindow(false); // a minimised window
         // The client sits two levels below the frame and is unmapped, so the search must go
         // deeper than the direct children and must not skip hidden windows.
         const Window client = s.MakeChild(s.MakeChild(frame), false);
         s.SetWmState(client);
         s.SetNetWmName(client, "Mozilla Firefox");
         return client;
     },
     u"Mozilla Firefox"},
    {"LongTitleCutTo254",
     [](const PrivateXServer& s) {
         const Window w = s.MakeWindow();
         s.SetNetWmName(w, kThreeHundred);
         return w;
     },
     [] {
         // Nine units stand before the digits, so the digit at index n is (n - 9) % 10, as in
         // kThreeHundred. The 245 digits that fit end with 4, at index 253.
         std::u16string title = u"\u041f\u0440\u0438\u0432\u0435\u0442 - ";
         while (title.size() < 254)
             title += static_cast<char16_t>(u'0' + (title.size() - 9) % 10);
         return title;
     }()},
    {"LongWmNameCutTo254",
     [](const PrivateXServer& s) {
         const Window w = s.MakeWindow();
         s.SetLatin1WmName(w, std::string(300, 'x'));
         return w;
     },
     std::u16string(254, u'x')},
    {"CutInsideAPair",
     [](const PrivateXServer& s) {
         const Window w = s.MakeWindow();
         // The emoji takes two UTF-16 units, which makes 255 in all. The cut at 254 falls between
         // them and leaves the first half of the pair, 0xD83E, at the end of the title.
         s.SetNetWmName(w, std::string(253, 'x') + "\U0001F98A");
         return w;
     },
     std::u16string(253, u'x') + u'\xd83e'},
};

// The fixture is already a testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class TitleTest : public TopLevelWindowsTest, public testing::WithParamInterface<TitleCase> {};

TEST_P(TitleTest, TitleAsTheSystemGivesIt) {
    // Titled neighbours on both sides of the window show up a walk that hands over the title of
    // the wrong one.
    server->SetNetWmName(server->MakeWindow(), "Below");
    const Window window = GetParam().make(*server);
    server->SetNetWmName(server->MakeWindow(), "Above");
    const auto title = TitleSeenFor(window);
    ASSERT_TRUE(title.has_value()) << "window not walked";
    EXPECT_EQ(*title, GetParam().title);
    EXPECT_LE(title->size(), platform::kWindowTitleLimit);
}

INSTANTIATE_TEST_SUITE_P(Titles, TitleTest, testing::ValuesIn(kTitleCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Windows destroyed while the walk runs raise X errors on the walk's
// connection. They must neither end the program nor stop the walk, and the
// error handler that was in place before must be back afterwards.
int RecordedErrors = 0;
// Xlib's default handler ends the program on an X error; this one counts it and lets the program
// go on.
int RecordError(Display*, XErrorEvent*) {
    ++RecordedErrors;
    return 0;
}

// The visitor destroys windows from within the walk, at its first visit, so that the walk then
// reads windows that are gone. Even and odd frames differ in being mapped, and every third has an
// untitled child in place of a title, so that both title reading and the search for a client meet
// vanished windows.
TEST_F(TopLevelWindowsTest, WindowsThatVanishDuringTheWalk) {
    std::vector<Window> windows;
    for (int i = 0; i < 30; ++i) {
        const Window frame = server->MakeWindow(i % 2 == 0);
        windows.push_back(frame);
        if (i % 3 == 0) // an untitled frame, searched for its client
            server->MakeChild(frame);
        else
            server->SetNetWmName(frame, "Window " + std::to_string(i));
    }
    const Window survivor = windows.front(); // at the bottom, walked last
    server->Sync();

    const XErrorHandler before = XSetErrorHandler(RecordError);
    RecordedErrors = 0;
    int visits = 0;
    platform::WalkTopLevelWindows([&](WindowHandle window, const std::u16string& title) {
        // The first visit is to the topmost window, number 29. It and the survivor are spared, and
        // the other 28 are destroyed.
        if (visits++ == 0) {
            for (const Window w : windows)
                if (w != survivor && w != window)
                    XDestroyWindow(server->display(), w);
            // Without this sync the requests could stay in the buffer, and the walk would still
            // find the windows alive.
            server->Sync();
        }
        // The survivor is number 0, one of the untitled frames, so its title is empty. The titles
        // of destroyed windows are left unchecked.
        if (window == survivor) {
            EXPECT_EQ(title, u"");
        }
        return false;
    });
    // Vanished windows are still handed over, so the count stays at 30.
    EXPECT_EQ(visits, 30);
    EXPECT_EQ(RecordedErrors, 0) << "the walk's errors reached the handler it found";

    // The handler found is back, and errors of other connections still reach it.
    EXPECT_EQ(XSetErrorHandler(RecordError), RecordError);
    // This window was destroyed during the walk, so destroying it again raises an error on the
    // test's own connection. The error arrives later, and the sync must come before the count is
    // read and the handler replaced.
    XDestroyWindow(server->display(), windows[1]);
    server->Sync();
    EXPECT_EQ(RecordedErrors, 1);
    XSetErrorHandler(before);
}

} // namespace
