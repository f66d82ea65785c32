// Firefox's stored sessions keep, besides the open tabs, each tab's pages
// back and forward, closed tabs and windows, session cookies and form
// data. With the sessions ticked and any of those items unticked, the
// backup holds copies of the session files without them. On the Firefox
// 153 fixture's own session files, read back with a decoder of the test's.
#include "ChildRun.h"
#include "FakeForm.h"
#include "FileTree.h"
#include "MozLz4.h"
#include "Sandbox.h"
#include "flows/FormFlows.h"
#include "firefox/places/HistoryFreeSessions.h"
#include "firefox/JsonTree.h"
#include "firefox/MozLz4.h"
#include "flows/Texts.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

namespace fs = std::filesystem;
using firefox::SessionKept;

const fs::path kProfile = "ylojbzti.default-esr";
const fs::path kPrevious = fs::path("sessionstore-backups") / "previous.jsonlz4";

// A tab at the second of three pages, with what was typed into its form;
// a closed tab, a closed window, a session cookie, and the session before,
// whose one tab is at the second of two pages.
constexpr char kSession[] = R"({"version":["sessionrestore",1],"windows":[{"tabs":[
{"entries":[{"url":"https://back-page.example/"},
            {"url":"https://own-page.example/","referrerInfo":"ref-secret"},
            {"url":"https://forward-page.example/"}],
 "index":2,"formdata":{"id":{"q":"typed-secret"}},"userTypedValue":"typed-url"}],
 "_closedTabs":[{"state":{"entries":[{"url":"https://closed-tab-page.example/"}],"index":1}}],
 "closedGroups":[],"selected":1}],
"_closedWindows":[{"tabs":[{"entries":[{"url":"https://closed-window-page.example/"}]}]}],
"cookies":[{"host":"own-page.example","name":"id","value":"cookie-value"}],
"lastSessionState":{"windows":[{"tabs":[{"entries":[{"url":"https://old-back-page.example/"},
  {"url":"https://old-own-page.example/"}],"index":2}]}]}})";

const std::vector<std::string> kWords = {"own-page",           "old-own-page",  "back-page",
                                         "forward-page",       "old-back-page", "closed-tab-page",
                                         "closed-window-page", "ref-secret",    "typed-url",
                                         "cookie-value",       "typed-secret"};

struct Strip {
    const char* name;
    SessionKept kept;
    std::set<std::string> left; // of kWords
};

void PrintTo(const Strip& strip, std::ostream* out) {
    *out << strip.name;
}

class StrippedSession : public testing::TestWithParam<Strip> {};

TEST_P(StrippedSession, EachItemTakesItsOwn) {
    const Strip& strip = GetParam();
    const std::optional<std::string> stripped = firefox::StripSession(kSession, strip.kept);
    ASSERT_TRUE(stripped);
    std::set<std::string> left;
    for (const std::string& word : kWords)
        if (stripped->find("\"https://" + word) != std::string::npos ||
            stripped->find("\"" + word + "\"") != std::string::npos)
            left.insert(word);
    EXPECT_EQ(left, strip.left);
    // Still a session, each tab at its own page.
    std::optional<firefox::Json> session = firefox::ParseJson(*stripped);
    ASSERT_TRUE(session);
    firefox::Json& tab = session->Member("windows")->items[0].Member("tabs")->items[0];
    EXPECT_EQ(tab.Member("entries")->items.size(), strip.kept.history ? 3u : 1u);
    EXPECT_EQ(tab.Member("index")->text, strip.kept.history ? "2" : "1");
}

INSTANTIATE_TEST_SUITE_P(
    Items, StrippedSession,
    testing::Values(
        Strip{"WithoutHistory",
              {false, true, true},
              {"own-page", "old-own-page", "cookie-value", "typed-secret"}},
        Strip{"WithoutCookies",
              {true, false, true},
              {"own-page", "old-own-page", "back-page", "forward-page", "old-back-page",
               "closed-tab-page", "closed-window-page", "ref-secret", "typed-url", "typed-secret"}},
        Strip{"WithoutFormHistory",
              {true, true, false},
              {"own-page", "old-own-page", "back-page", "forward-page", "old-back-page",
               "closed-tab-page", "closed-window-page", "ref-secret", "typed-url", "cookie-value"}},
        Strip{"WithoutAnyOfThem", {false, false, false}, {"own-page", "old-own-page"}}),
    [](const testing::TestParamInfo<Strip>& info) { return std::string(info.param.name); });

TEST(StrippedSession, WhatIsNoSessionIsNone) {
    for (const char* text : {"", "[]", "{\"version\":1}", "{\"windows\":[", "{\"windows\":[]}x",
                             "{\"windows\":[\"\\q\"]}"})
        EXPECT_FALSE(firefox::StripSession(text, {false, false, false})) << text;
    std::string deep = "{\"windows\":";
    deep += std::string(100000, '[');
    EXPECT_FALSE(firefox::StripSession(deep, {false, false, false}));
}

class SessionFiles : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(sandbox.UnpackFixture()); }
    fs::path Profile() const { return sandbox.profiles / kProfile; }

    kit::Sandbox sandbox;
};

// Firefox's own file, through the program's reading and writing, comes out
// the same for Firefox's decoder (here the test's own), whatever the length.
TEST_F(SessionFiles, CompressedFilesRoundTrip) {
    const std::string file = kit::Contents(Profile() / kPrevious);
    const std::optional<std::string> content = firefox::ReadMozLz4(file);
    ASSERT_TRUE(content);
    EXPECT_EQ(kit::MozLz4Content(file), content);
    for (const std::size_t length : {std::size_t(0), std::size_t(14), std::size_t(15),
                                     std::size_t(269), std::size_t(270), content->size()}) {
        const std::string part = content->substr(0, length);
        const std::string written = firefox::WriteMozLz4(part);
        EXPECT_EQ(kit::MozLz4Content(written), part) << length;
        EXPECT_EQ(firefox::ReadMozLz4(written), part) << length;
    }
    // Damaged: nothing, and no read out of bounds.
    for (std::size_t cut = 0; cut < file.size(); cut += 97)
        EXPECT_FALSE(firefox::ReadMozLz4(file.substr(0, cut)) == content) << cut;
}

TEST_F(SessionFiles, CopiesAreWrittenForSessionsAlone) {
    kit::WriteFile(Profile() / "sessionstore-backups" / "recovery.jsonlz4", "not a session");
    kit::TempFolder copies("corvane-sessions");
    const std::size_t written =
        firefox::WriteSessionCopies(Profile(), copies.path(), {true, false, true});

    std::set<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(copies.path()))
        if (entry.is_regular_file())
            files.insert(fs::relative(entry.path(), copies.path()));
    EXPECT_EQ(written, files.size());
    EXPECT_TRUE(files.contains(kPrevious));
    EXPECT_FALSE(files.contains(fs::path("sessionstore-backups") / "recovery.jsonlz4"));
    for (const fs::path& file : files) {
        const std::optional<std::string> content = kit::MozLz4Content(kit::Contents(copies / file));
        ASSERT_TRUE(content) << file;
        EXPECT_EQ(content->find("\"cookies\""), std::string::npos) << file;
#ifndef _WIN32
        struct stat status {};
        ASSERT_EQ(stat((copies / file).c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0600u);
#endif
    }
}

// With the cookies unticked and the sessions ticked, the backup holds the
// session files as copies without the cookies, and not the originals.
TEST_F(SessionFiles, ABackupHoldsTheCopiesInsteadOfTheOriginals) {
    const fs::path backup = sandbox.File("backup.cvn");
    kit::FakeForm form;
    form.SetText("BackupFileEdit", backup.u16string());
    form.SetChecked("CookiesCheckBox", false);
    flows::BackupButtonClick(form, form, sandbox.AppPath(), sandbox.ProfilesText());
    ASSERT_EQ(form.BoxTexts(), std::vector<std::u16string>{flows::texts::kBackupDone});

    kit::TempFolder out("corvane-extract");
    const kit::ProgramRun extracted =
        kit::RunProgram(sandbox.Archiver(),
                        {u"x", u"-y", u"-o" + out.path().u16string(), u"--", backup.u16string()});
    ASSERT_EQ(extracted.exitCode, 0) << extracted.output;
    const auto content = kit::MozLz4Content(kit::Contents(out / kProfile / kPrevious));
    ASSERT_TRUE(content);
    EXPECT_EQ(content->find("\"cookies\""), std::string::npos);
    EXPECT_EQ(firefox::StripSession(*content, {true, false, true}), content);
    // Everything else of the profile as it was: places and their logs too.
    for (const char* file : {"places.sqlite", "places.sqlite-wal", "prefs.js"})
        EXPECT_EQ(kit::Contents(out / kProfile / file), kit::Contents(Profile() / file)) << file;
}

} // namespace
