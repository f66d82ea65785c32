// The real Firefox visits a page whose address holds a marker, downloads a
// file from it, goes on to a page it keeps a bookmark of, with an icon and a
// keyword. A backup with the browsing history, the download history and the
// form history unticked holds no byte of the marker in any file, compressed
// ones read too, whether the stored sessions go in (as copies where each tab
// keeps its own page alone) or not; yet it holds the bookmark, its icon and
// its keyword, and Firefox opens the restored profile, and its session,
// without setting anything aside. Firefox runs headless, in a network
// namespace with loopback only, served by loopback-web.
#include "ChildRun.h"
#include "FakeForm.h"
#include "FileTree.h"
#include "MozLz4.h"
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
constexpr char kMarker[] = "qz7corvanemarker";
constexpr char kSite[] = "http://127.0.0.1:8123";
const std::string kKeptPage = std::string(kSite) + "/kept/page.html";

// A 16 by 16 pixel PNG.
constexpr char kIconPng[] =
    "iVBORw0KGgoAAAANSUhEUgAAABAAAAAQCAIAAACQkWg2AAAAFklEQVR4nGP8z8DAwMDAxMDAw"
    "MDAAAANHQEDasKb6QAAAABJRU5ErkJggg==";

using firefox_test::kQuietStart;

// Downloads go to their folder without a question.
constexpr char kQuietDownloads[] = R"(
user_pref("browser.download.folderList", 2);
user_pref("browser.download.useDownloadDir", true);
user_pref("browser.download.always_ask_before_handling_new_types", false);
)";

// With an icon of its own. Once Firefox has its icon, starts the download,
// and once the server has sent it, goes on to the kept page, which closes
// the window: the marked page stays in the tab's history alone.
std::string VisitedPage() {
    const std::string file = std::string("file-") + kMarker + ".bin";
    return std::string("<!DOCTYPE html><title>Visited ") + kMarker + R"(</title>
<link rel="icon" href="icon.png">
<script>
const once = (name, then) => fetch("/sent?" + name).then(r => r.text()).then(t =>
  t === "yes" ? then() : setTimeout(() => once(name, then), 200));
addEventListener("load", () => once("icon.png", () => {
  location.href = ")" +
           file + R"(";
  once(")" +
           file + R"(", () => { location.href = "/kept/page.html"; });
}));
</script>
)";
}

constexpr char kClosingPage[] = R"(<!DOCTYPE html><title>Kept page</title>
<script>addEventListener("load", () => setTimeout(() => window.close(), 1000));</script>
)";

std::string Base64Decoded(std::string_view text) {
    static constexpr std::string_view kDigits =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned bits = 0;
    int count = 0;
    for (const char c : text) {
        const auto digit = kDigits.find(c);
        if (digit == std::string_view::npos)
            continue;
        bits = bits << 6 | unsigned(digit);
        if ((count += 6) >= 8)
            out += char(bits >> (count -= 8) & 0xFF);
    }
    return out;
}

// The marker as base64 shows it wherever it starts: the letters that its
// bits alone make, for each of the three places it can start at.
std::vector<std::string> MarkerInBase64() {
    static constexpr char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<std::string> forms;
    const std::string marker = kMarker;
    for (std::size_t shift = 0; shift < 3; ++shift) {
        const std::string bytes = std::string(shift, '\0') + marker;
        const std::size_t bits = bytes.size() * 8;
        std::string letters;
        for (std::size_t at = 0; at + 6 <= bits; at += 6)
            if (at >= shift * 8) {
                unsigned value = 0;
                for (std::size_t bit = at; bit < at + 6; ++bit)
                    value = value << 1 |
                            (static_cast<unsigned char>(bytes[bit / 8]) >> (7 - bit % 8) & 1);
                letters += kDigits[value];
            }
        forms.push_back(letters.substr(0, letters.size() - 1));
    }
    return forms;
}

bool HoldsMarker(const std::string& bytes) {
    if (bytes.find(kMarker) != std::string::npos)
        return true;
    for (const std::string& form : MarkerInBase64())
        if (bytes.find(form) != std::string::npos)
            return true;
    return false;
}

// Every file under `root` that holds the marker in its name, its bytes or
// its decompressed content, also as base64.
std::set<fs::path> Marked(const fs::path& root) {
    std::set<fs::path> marked;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const fs::path relative = fs::relative(entry.path(), root);
        if (relative.string().find(kMarker) != std::string::npos)
            marked.insert(relative);
        if (entry.is_symlink() || !entry.is_regular_file())
            continue;
        const std::string bytes = kit::Contents(entry.path());
        const std::optional<std::string> content = kit::MozLz4Content(bytes);
        if (HoldsMarker(bytes) || (content && HoldsMarker(*content)))
            marked.insert(relative);
    }
    return marked;
}

bool Succeeded(const kit::ProgramRun& run) {
    return run.started && run.exitedNormally && run.exitCode == 0;
}

constexpr char kBookmark[] =
    "SELECT b.title, k.keyword FROM moz_bookmarks b JOIN moz_places p ON p.id = b.fk "
    "LEFT JOIN moz_keywords k ON k.place_id = p.id WHERE b.title IS NOT NULL AND p.url = ";
constexpr char kIcon[] =
    "SELECT length(i.data) > 0 FROM moz_pages_w_icons p JOIN moz_icons_to_pages ip ON "
    "ip.page_id = p.id JOIN moz_icons i ON i.id = ip.icon_id WHERE p.page_url = ";

class FirefoxHistoryLeak : public testing::Test {
protected:
    void SetUp() override {
        if (!Succeeded(kit::RunProgram("sh", {u"-c", u"command -v firefox-esr"})))
            GTEST_SKIP() << "firefox-esr is not installed (scripts/setup.sh installs it)";
        const kit::ProgramRun isolated = kit::RunProgram("unshare", {u"--net", u"true"});
        ASSERT_TRUE(Succeeded(isolated)) << "no network namespace: " << isolated.output;
        ASSERT_TRUE(sandbox.UnpackFixture());
        ASSERT_EQ(kit::Describe(Marked(sandbox.profiles)), "");

        fs::create_directories(web / kMarker);
        fs::create_directories(web / "kept");
        kit::WriteFile(web / kMarker / "visit.html", VisitedPage());
        kit::WriteFile(web / kMarker / (std::string("file-") + kMarker + ".bin"),
                       std::string("downloaded ") + kMarker + "\n");
        kit::WriteFile(web / "kept" / "page.html", kClosingPage);
        kit::WriteFile(web / "favicon.ico", Base64Decoded(kIconPng));
        kit::WriteFile(web / kMarker / "icon.png", Base64Decoded(kIconPng));
    }

    fs::path Profile() const { return sandbox.profiles / kProfile; }

    // Firefox on the profile with the page, served from `web`, until the page
    // has closed its window and Firefox has quit; bounded in time.
    kit::ProgramRun RunFirefox(const std::string& url, const std::string& prefs = {}) {
        kit::WriteFile(Profile() / "user.js", kQuietStart + (kQuietDownloads + prefs) +
                                                  "user_pref(\"browser.download.dir\", \"" +
                                                  downloads.string() + "\");\n");
        const fs::path server = kit::BuiltProgramFolder() / "loopback-web";
        std::vector<std::u16string> arguments = {u"-k",
                                                 u"10",
                                                 u"120",
                                                 u"unshare",
                                                 u"--net",
                                                 u"--",
                                                 server.u16string(),
                                                 web.u16string(),
                                                 u"8123",
                                                 u"firefox-esr",
                                                 u"--headless",
                                                 u"--no-remote",
                                                 u"--profile",
                                                 Profile().u16string()};
        if (!url.empty())
            arguments.push_back(Ascii(url));
        return kit::RunProgram("timeout", arguments);
    }

    static std::u16string Ascii(const std::string& text) {
        return std::u16string(text.begin(), text.end());
    }

    fs::path Backup(bool sessions) const {
        return sandbox.File(sessions ? "with-sessions.cvn" : "without-sessions.cvn");
    }

    kit::Sandbox sandbox;
    const fs::path web = sandbox.File("web");
    const fs::path downloads = sandbox.File("downloads");
};

TEST_F(FirefoxHistoryLeak, ABackupWithoutHistoryHoldsNoneOfItAndKeepsTheBookmark) {
    // Firefox imports the bookmark, with its icon and keyword, visits the
    // marked page and downloads its file; a second run files that session
    // among its earlier ones.
    const fs::path imported = sandbox.File("bookmarks.html");
    kit::WriteFile(imported, std::string("<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
                                         "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; "
                                         "charset=UTF-8\">\n<TITLE>Bookmarks</TITLE>\n<DL><p>\n"
                                         "<DT><A HREF=\"") +
                                 kKeptPage +
                                 "\" SHORTCUTURL=\"keptkw\" ICON=\"data:image/png;base64," +
                                 kIconPng + "\">Kept page</A>\n</DL><p>\n");
    const kit::ProgramRun first =
        RunFirefox(std::string(kSite) + "/" + kMarker + "/visit.html?q=" + kMarker,
                   "user_pref(\"browser.places.importBookmarksHTML\", true);\n"
                   "user_pref(\"browser.bookmarks.file\", \"" +
                       imported.string() + "\");\n");
    ASSERT_TRUE(Succeeded(first)) << first.output;
    ASSERT_TRUE(fs::exists(downloads / (std::string("file-") + kMarker + ".bin"))) << first.output;
    const kit::ProgramRun second = RunFirefox(kKeptPage);
    ASSERT_TRUE(Succeeded(second)) << second.output;

    // Where Firefox put the marker: the places, the download among them,
    // and its sessions.
    const std::set<fs::path> marked = Marked(sandbox.profiles);
    RecordProperty("marked", kit::Describe(marked));
    std::cout << "The marker in the profiles folder:\n" << kit::Describe(marked);
    const fs::path places = Profile() / "places.sqlite";
    EXPECT_EQ(kit::PlacesRows(places, "SELECT count(*) FROM moz_annos a JOIN moz_anno_attributes "
                                      "n ON n.id = a.anno_attribute_id WHERE n.name LIKE "
                                      "'downloads/%' AND a.content LIKE '%" +
                                          std::string(kMarker) + "%'"),
              std::vector<std::string>{"1"});
    for (const char* file : {"favicons.sqlite", "sessionstore-backups/previous.jsonlz4"})
        EXPECT_TRUE(marked.contains(kProfile / file)) << file;
    const std::string bookmark = kBookmark + std::string("'") + kKeptPage + "'";
    const std::string icon = kIcon + std::string("'") + kKeptPage + "'";
    ASSERT_EQ(kit::PlacesRows(places, bookmark), std::vector<std::string>{"Kept page|keptkw"});
    fs::remove(places.string() + "-shm"); // made by those reads

    // Without the stored sessions, and with them.
    for (const bool sessions : {false, true}) {
        SCOPED_TRACE(sessions ? "sessions ticked" : "sessions unticked");
        kit::FakeForm backing;
        backing.SetText("BackupFileEdit", Backup(sessions).u16string());
        for (const char* item :
             {"BrowsingHistoryCheckBox", "DownloadHistoryCheckBox", "FormHistoryCheckBox"})
            backing.SetChecked(item, false);
        backing.SetChecked("SessionStoreCheckBox", sessions);
        flows::BackupButtonClick(backing, backing, sandbox.AppPath(), sandbox.ProfilesText());
        ASSERT_EQ(backing.BoxTexts(), std::vector<std::u16string>{texts::kBackupDone});

        kit::TempFolder out("corvane-extract");
        const kit::ProgramRun extracted =
            kit::RunProgram(sandbox.Archiver(), {u"x", u"-y", u"-o" + out.path().u16string(), u"--",
                                                 Backup(sessions).u16string()});
        ASSERT_EQ(extracted.exitCode, 0) << extracted.output;
        EXPECT_EQ(kit::Describe(Marked(out.path())), "");
        EXPECT_EQ(kit::PlacesRows(out / kProfile / "places.sqlite", bookmark),
                  std::vector<std::string>{"Kept page|keptkw"});
        EXPECT_EQ(kit::PlacesRows(out / kProfile / "favicons.sqlite", icon),
                  std::vector<std::string>{"1"});
        // The sessions went in, whole: the check above read them.
        std::size_t sessionFiles = 0;
        for (const auto& entry : fs::recursive_directory_iterator(out.path()))
            if (entry.path().filename().string().starts_with("sessionstore") ||
                entry.path().parent_path().filename() == "sessionstore-backups") {
                ++sessionFiles;
                EXPECT_TRUE(entry.is_directory() || kit::MozLz4Content(kit::Contents(entry.path())))
                    << entry.path();
            }
        EXPECT_EQ(sessionFiles > 0, sessions);
    }

    // Restored on a computer that has no profiles yet, Firefox opens it and
    // brings back its session, the kept page.
    sandbox.UseHome(sandbox.File("new-home"));
    kit::FakeForm restoring;
    restoring.SetActivePage(1);
    restoring.yesNoAnswer = flows::BoxButton::Yes; // create the profiles folder
    restoring.SetText("RestoreFileEdit", Backup(true).u16string());
    flows::RestoreButtonClick(restoring, restoring, sandbox.AppPath(), sandbox.ProfilesText());
    ASSERT_EQ(restoring.BoxTexts().back(), texts::kRestoreDone);
    fs::remove_all(Profile() / "bookmarkbackups"); // the bookmark can come from nowhere else
    const kit::ProgramRun third = RunFirefox({}, "user_pref(\"browser.startup.page\", 3);\n");
    ASSERT_TRUE(Succeeded(third)) << third.output;
    EXPECT_NE(third.output.find("GET /kept/page.html"), std::string::npos) << third.output;

    std::set<fs::path> setAside;
    for (const auto& entry : fs::directory_iterator(Profile()))
        if (entry.path().filename().string().find("corrupt") != std::string::npos)
            setAside.insert(entry.path().filename());
    EXPECT_EQ(kit::Describe(setAside), "");
    EXPECT_EQ(kit::PlacesRows(Profile() / "places.sqlite", bookmark),
              std::vector<std::string>{"Kept page|keptkw"});
    EXPECT_EQ(kit::PlacesRows(Profile() / "favicons.sqlite", icon), std::vector<std::string>{"1"});
    EXPECT_EQ(kit::PlacesOne(Profile() / "places.sqlite", "PRAGMA integrity_check"), "ok");
}

} // namespace
