// The real Firefox opens the restored profile on a computer where it has
// started once and made a profile of its own: Debian's packaged
// firefox-esr, and a copy of it in another folder (another install, with
// a section of its own in the list of profiles). Firefox runs headless, in a
// network namespace with loopback only; each start takes a screenshot of a
// page of ours and quits. The profile it used is the one whose lock it
// renewed and whose history holds that page.
#include "ChildRun.h"
#include "FakeForm.h"
#include "FileTree.h"
#include "PlacesQuery.h"
#include "QuietStart.h"
#include "Sandbox.h"
#include "flows/FormFlows.h"
#include "firefox/IniFile.h"
#include "flows/Texts.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace texts = flows::texts;

namespace {

namespace fs = std::filesystem;

const fs::path kRestored = "ylojbzti.default-esr"; // the fixture's profile in use

using firefox_test::kQuietStart;

constexpr char kBookmarks[] =
    "SELECT p.url, ifnull(b.title, ''), f.title FROM moz_bookmarks b "
    "JOIN moz_places p ON p.id = b.fk JOIN moz_bookmarks f ON f.id = b.parent "
    "ORDER BY 1, 3, 2";
constexpr char kVisited[] = "SELECT DISTINCT p.url FROM moz_historyvisits v "
                            "JOIN moz_places p ON p.id = v.place_id WHERE p.url LIKE 'file:%' "
                            "ORDER BY 1";

std::string FileUrl(const fs::path& file) {
    return "file://" + file.string();
}

bool Succeeded(const kit::ProgramRun& run) {
    return run.started && run.exitedNormally && run.exitCode == 0;
}

fs::path LinkTarget(const fs::path& link) {
    std::error_code error;
    return fs::read_symlink(link, error);
}

class FirefoxOpensRestored : public testing::Test {
protected:
    void SetUp() override {
        const kit::ProgramRun found = kit::RunProgram("sh", {u"-c", u"command -v firefox-esr"});
        if (!Succeeded(found))
            GTEST_SKIP() << "firefox-esr is not installed (scripts/setup.sh installs it)";
        std::string path = found.output;
        while (!path.empty() && (path.back() == '\n' || path.back() == '\r'))
            path.pop_back();
        packaged_ = fs::canonical(path); // /usr/lib/firefox-esr/firefox-esr
        const kit::ProgramRun isolated = kit::RunProgram("unshare", {u"--net", u"true"});
        ASSERT_TRUE(Succeeded(isolated)) << "no network namespace: " << isolated.output;
        ASSERT_TRUE(sandbox_.UnpackFixture());
    }

    // The page, its screenshot and Firefox's quitting, bounded in time.
    kit::ProgramRun Screenshot(const fs::path& firefox, const std::string& page,
                               const std::vector<std::u16string>& profile = {}) {
        const fs::path html = sandbox_.File(page + ".html");
        kit::WriteFile(html, "<!DOCTYPE html><title>" + page + "</title>" + page);
        std::vector<std::u16string> arguments = {
            u"-k",         u"10",         u"120", u"unshare", u"--net", u"--", firefox.u16string(),
            u"--headless", u"--no-remote"};
        arguments.insert(arguments.end(), profile.begin(), profile.end());
        arguments.insert(arguments.end(),
                         {u"--screenshot", sandbox_.File(page + ".png").u16string(),
                          fs::path(FileUrl(html)).u16string()});
        return kit::RunProgram("timeout", arguments);
    }

    // A home where `firefox` started once: the folder of the profile it
    // made for itself.
    fs::path FreshHome(const fs::path& firefox, const std::string& name) {
        sandbox_.UseHome(sandbox_.File(name));
        const kit::ProgramRun first = Screenshot(firefox, name + "-first");
        EXPECT_TRUE(Succeeded(first)) << first.output;
        const firefox::IniFile list =
            firefox::ParseIni(kit::Contents(sandbox_.profiles / "profiles.ini"));
        for (const firefox::IniSection& section : list.sections)
            if (section.name.starts_with("Install"))
                return section.Get("Default").value_or("");
        ADD_FAILURE() << "no install section after the first start";
        return {};
    }

    // Restores the backup into this home, starts Firefox, and checks which
    // profile it opened.
    void ExpectRestoredProfileOpened(const fs::path& firefox, const fs::path& fresh,
                                     const std::string& page) {
        ASSERT_FALSE(fresh.empty());
        ASSERT_NE(fresh, kRestored);
        kit::FakeForm form;
        form.SetActivePage(1);
        form.SetText("RestoreFileEdit", sandbox_.File("backup.cvn").u16string());
        flows::RestoreButtonClick(form, form, sandbox_.AppPath(), sandbox_.ProfilesText());
        ASSERT_EQ(form.BoxTexts(), std::vector<std::u16string>{texts::kRestoreDone});

        const fs::path restored = sandbox_.profiles / kRestored;
        const fs::path restoredLock = LinkTarget(restored / "lock");
        const fs::path freshLock = LinkTarget(sandbox_.profiles / fresh / "lock");
        const kit::ProgramRun run = Screenshot(firefox, page);
        ASSERT_TRUE(Succeeded(run)) << run.output;

        EXPECT_NE(LinkTarget(restored / "lock"), restoredLock)
            << "the restored profile was not used";
        EXPECT_EQ(LinkTarget(sandbox_.profiles / fresh / "lock"), freshLock);
        const fs::path places = restored / "places.sqlite";
        EXPECT_EQ(kit::PlacesRows(places, kBookmarks), bookmarks_);
        std::vector<std::string> visits = visits_;
        visits.push_back(FileUrl(sandbox_.File(page + ".html")));
        std::sort(visits.begin(), visits.end());
        EXPECT_EQ(kit::PlacesRows(places, kVisited), visits);
    }

    kit::Sandbox sandbox_;
    fs::path packaged_;
    std::vector<std::string> bookmarks_;
    std::vector<std::string> visits_; // pages of ours, before the backup
    std::string bookmarkedUrl_;
};

TEST_F(FirefoxOpensRestored, OnANewComputerByThePackagedFirefoxAndByOneInstalledElsewhere) {
    // The old computer: the packaged Firefox imports a bookmark and visits it.
    const fs::path profile = sandbox_.profiles / kRestored;
    const fs::path visited = sandbox_.File("visited.html");
    const fs::path imported = sandbox_.File("bookmarks.html");
    bookmarkedUrl_ = FileUrl(visited);
    kit::WriteFile(visited, "<!DOCTYPE html><title>Visited</title><script>addEventListener("
                            "\"load\", () => setTimeout(() => window.close(), 1000));</script>");
    kit::WriteFile(imported,
                   "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<META HTTP-EQUIV=\"Content-Type\""
                   " CONTENT=\"text/html; charset=UTF-8\">\n<DL><p>\n<DT><A HREF=\"" +
                       bookmarkedUrl_ + "\">Restored bookmark</A>\n</DL><p>\n");
    kit::WriteFile(profile / "user.js",
                   std::string(kQuietStart) +
                       "user_pref(\"browser.places.importBookmarksHTML\", true);\n"
                       "user_pref(\"browser.bookmarks.file\", \"" +
                       imported.string() + "\");\n");
    const kit::ProgramRun old = kit::RunProgram(
        "timeout",
        {u"-k", u"10", u"120", u"unshare", u"--net", u"--", packaged_.u16string(), u"--headless",
         u"--no-remote", u"--profile", profile.u16string(), fs::path(bookmarkedUrl_).u16string()});
    ASSERT_TRUE(Succeeded(old)) << old.output;
    fs::remove(profile / "user.js");
    bookmarks_ = kit::PlacesRows(profile / "places.sqlite", kBookmarks);
    ASSERT_TRUE(std::find(bookmarks_.begin(), bookmarks_.end(),
                          bookmarkedUrl_ + "|Restored bookmark|menu") != bookmarks_.end());
    visits_ = kit::PlacesRows(profile / "places.sqlite", kVisited);
    ASSERT_TRUE(std::find(visits_.begin(), visits_.end(), bookmarkedUrl_) != visits_.end());
    fs::remove(profile / "places.sqlite-shm"); // made by those reads

    kit::FakeForm backup;
    backup.SetText("BackupFileEdit", sandbox_.File("backup.cvn").u16string());
    flows::BackupButtonClick(backup, backup, sandbox_.AppPath(), sandbox_.ProfilesText());
    ASSERT_EQ(backup.BoxTexts(), std::vector<std::u16string>{texts::kBackupDone});

    // A copy of the install in another folder, whose hash is another.
    const fs::path copy = sandbox_.File("firefox-copy");
    if (!Succeeded(kit::RunProgram(
            "cp", {u"-al", packaged_.parent_path().u16string(), copy.u16string()}))) {
        fs::remove_all(copy);
        ASSERT_TRUE(Succeeded(
            kit::RunProgram("cp", {u"-a", packaged_.parent_path().u16string(), copy.u16string()})));
    }
    const fs::path copied = copy / packaged_.filename();
    {
        SCOPED_TRACE("Firefox installed in another folder");
        const fs::path fresh = FreshHome(copied, "copy-home");
        ExpectRestoredProfileOpened(copied, fresh, "copy-check");
    }
    {
        SCOPED_TRACE("the packaged Firefox");
        const fs::path fresh = FreshHome(packaged_, "packaged-home");
        ExpectRestoredProfileOpened(packaged_, fresh, "packaged-check");
    }
}

} // namespace
