// The real Firefox opens a profile restored from a backup made with the
// browsing history unticked: every bookmark is there, no visit from before
// the backup, and Firefox did not set the database aside as damaged.
// Firefox runs headless, in a network namespace with loopback only, and
// quits by itself once its one page closes the window.
#include "ChildRun.h"
#include "FakeForm.h"
#include "FileTree.h"
#include "PlacesQuery.h"
#include "QuietStart.h"
#include "Sandbox.h"
#include "flows/FormFlows.h"
#include "flows/Texts.h"

#include <gtest/gtest.h>

namespace texts = flows::texts;

namespace {

namespace fs = std::filesystem;

const fs::path kProfile = "ylojbzti.default-esr";

using firefox_test::kQuietStart;

constexpr char kClosingPage[] = R"(<!DOCTYPE html><title>%s</title>
<script>addEventListener("load", () => setTimeout(() => window.close(), 1000));</script>
)";

// The bookmarks as the user sees them: address, title and folder (a tag
// is a bookmark in the tag's folder), and the keywords.
constexpr char kBookmarks[] =
    "SELECT p.url, ifnull(b.title, ''), f.title FROM moz_bookmarks b "
    "JOIN moz_places p ON p.id = b.fk JOIN moz_bookmarks f ON f.id = b.parent "
    "ORDER BY 1, 3, 2";
constexpr char kKeywords[] =
    "SELECT k.keyword, p.url FROM moz_keywords k JOIN moz_places p ON p.id = k.place_id";
constexpr char kVisits[] =
    "SELECT p.url FROM moz_historyvisits v JOIN moz_places p ON p.id = v.place_id";

std::string Page(const char* title) {
    std::string page = kClosingPage;
    page.replace(page.find("%s"), 2, title);
    return page;
}

std::u16string FileUrl(const fs::path& file) {
    return u"file://" + file.u16string();
}

std::string FileUrlBytes(const fs::path& file) {
    return "file://" + file.string();
}

bool Succeeded(const kit::ProgramRun& run) {
    return run.started && run.exitedNormally && run.exitCode == 0;
}

class FirefoxBookmarks : public testing::Test {
protected:
    void SetUp() override {
        if (!Succeeded(kit::RunProgram("sh", {u"-c", u"command -v firefox-esr"})))
            GTEST_SKIP() << "firefox-esr is not installed (scripts/setup.sh installs it)";
        const kit::ProgramRun version = kit::RunProgram("firefox-esr", {u"--version"});
        RecordProperty("firefox", version.output);
        std::cout << "Using " << version.output;
        // Firefox must reach nothing outside, and the namespace is how.
        const kit::ProgramRun isolated = kit::RunProgram("unshare", {u"--net", u"true"});
        ASSERT_TRUE(Succeeded(isolated)) << "no network namespace: " << isolated.output;
        ASSERT_TRUE(sandbox.UnpackFixture());
    }

    fs::path Profile() const { return sandbox.profiles / kProfile; }
    fs::path Places() const { return Profile() / "places.sqlite"; }

    // Firefox on the profile with the page, until the page has closed its
    // window and Firefox has quit; bounded in time.
    kit::ProgramRun RunFirefox(const fs::path& page, const std::string& prefs) {
        kit::WriteFile(Profile() / "user.js", kQuietStart + prefs);
        return kit::RunProgram("timeout", {u"-k", u"10", u"120", u"unshare", u"--net", u"--",
                                           u"firefox-esr", u"--headless", u"--no-remote",
                                           u"--profile", Profile().u16string(), FileUrl(page)});
    }

    kit::Sandbox sandbox;
};

TEST_F(FirefoxBookmarks, ARestoredBackupWithoutHistoryKeepsEveryBookmark) {
    // Firefox itself makes the bookmarks, from an import, and visits one of them.
    const fs::path visited = sandbox.File("visited.html");
    const fs::path closing = sandbox.File("closing.html");
    const fs::path imported = sandbox.File("bookmarks.html");
    kit::WriteFile(visited, Page("Visited page"));
    kit::WriteFile(closing, Page("Closing"));
    kit::WriteFile(imported, "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
                             "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; "
                             "charset=UTF-8\">\n<TITLE>Bookmarks</TITLE>\n<DL><p>\n"
                             "<DT><A HREF=\"" +
                                 FileUrlBytes(visited) +
                                 "\" SHORTCUTURL=\"visitedkw\" TAGS=\"alpha,beta\">Visited "
                                 "page</A>\n"
                                 "<DT><H3>Kept folder</H3>\n<DL><p>\n"
                                 "<DT><A HREF=\"https://second.example/\">Second bookmark</A>\n"
                                 "</DL><p>\n</DL><p>\n");
    const kit::ProgramRun first =
        RunFirefox(visited, "user_pref(\"browser.places.importBookmarksHTML\", true);\n"
                            "user_pref(\"browser.bookmarks.file\", \"" +
                                imported.string() + "\");\n");
    ASSERT_TRUE(Succeeded(first)) << first.output;
    fs::remove(imported);

    const std::vector<std::string> bookmarks = kit::PlacesRows(Places(), kBookmarks);
    const std::vector<std::string> keywords = kit::PlacesRows(Places(), kKeywords);
    const std::string visitedUrl = FileUrlBytes(visited);
    EXPECT_EQ(bookmarks, (std::vector<std::string>{
                             visitedUrl + "||alpha",
                             visitedUrl + "||beta",
                             visitedUrl + "|Visited page|menu",
                             "https://second.example/|Second bookmark|Kept folder",
                         }));
    EXPECT_EQ(keywords, std::vector<std::string>{"visitedkw|" + visitedUrl});
    ASSERT_FALSE(kit::PlacesRows(Places(), kVisits).empty());

    // The backup with "Browsing History" unticked, restored on a computer
    // that has no profiles yet.
    const fs::path backup = sandbox.File("backup.cvn");
    kit::FakeForm backing;
    backing.SetText("BackupFileEdit", backup.u16string());
    backing.SetChecked("BrowsingHistoryCheckBox", false);
    flows::BackupButtonClick(backing, backing, sandbox.AppPath(), sandbox.ProfilesText());
    ASSERT_EQ(backing.BoxTexts(), std::vector<std::u16string>{texts::kBackupDone});
    fs::remove_all(sandbox.profiles);
    kit::FakeForm restoring;
    restoring.SetActivePage(1);
    restoring.yesNoAnswer = flows::BoxButton::Yes; // create the profiles folder
    restoring.SetText("RestoreFileEdit", backup.u16string());
    flows::RestoreButtonClick(restoring, restoring, sandbox.AppPath(), sandbox.ProfilesText());
    ASSERT_EQ(restoring.boxes.size(), 2u);
    ASSERT_EQ(restoring.boxes[1].text, texts::kRestoreDone);
    ASSERT_TRUE(fs::exists(Places()));
    EXPECT_EQ(kit::PlacesRows(Places(), kVisits), std::vector<std::string>{});
    fs::remove(Places().string() + "-shm"); // made by that read
    // Without its own bookmark backups, a Firefox that set the database
    // aside could bring back none of these bookmarks.
    fs::remove_all(Profile() / "bookmarkbackups");

    const kit::ProgramRun second = RunFirefox(closing, "");
    ASSERT_TRUE(Succeeded(second)) << second.output;

    EXPECT_FALSE(fs::exists(Profile() / "places.sqlite.corrupt"));
    EXPECT_EQ(kit::PlacesRows(Places(), kBookmarks), bookmarks);
    EXPECT_EQ(kit::PlacesRows(Places(), kKeywords), keywords);
    // Firefox's only visit is the one it just made.
    EXPECT_EQ(kit::PlacesRows(Places(), kVisits), std::vector<std::string>{FileUrlBytes(closing)});
    EXPECT_EQ(kit::PlacesOne(Places(), "PRAGMA integrity_check"), "ok");
    // It had the database open: it turned the log on again.
    EXPECT_EQ(kit::PlacesOne(Places(), "PRAGMA journal_mode"), "wal");
}

} // namespace
