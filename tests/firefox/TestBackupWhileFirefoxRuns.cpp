// The command line backs up a real Firefox that runs and writes: Firefox
// (headless, in a network namespace with loopback only) keeps visiting
// pages, so its history database changes throughout the backup. The backup
// succeeds; restored into a new home, every SQLite database passes its
// integrity check, the visits made before the backup are there, the
// bookmarks are those of the profile, and Firefox starts on it without
// setting any database aside as damaged.

#include "ChildRun.h"
#include "FileTree.h"
#include "PlacesQuery.h"
#include "QuietStart.h"
#include "Sandbox.h"
#include "firefox/places/ProfileSnapshot.h"
#include "flows/Texts.h"
#include "platform/ProfileLock.h"
#include "platform/Utf8.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace texts = flows::texts;

namespace {

namespace fs = std::filesystem;

const fs::path kProfile = "ylojbzti.default-esr";

using firefox_test::kQuietStart;

// Each visit of it is a new page in the history, and the next one follows.
constexpr char kVisitingPage[] = R"(<!DOCTYPE html><title>Visiting</title>
<script>
const n = Number(new URLSearchParams(location.search).get("n") || 0);
document.title = "Visit " + n;
setTimeout(() => { location.href = location.pathname + "?n=" + (n + 1); }, 20);
</script>
)";

constexpr char kClosingPage[] = R"(<!DOCTYPE html><title>Closing</title>
<script>addEventListener("load", () => setTimeout(() => window.close(), 1000));</script>
)";

constexpr char kBookmarks[] =
    "SELECT p.url, ifnull(b.title, ''), f.title FROM moz_bookmarks b "
    "JOIN moz_places p ON p.id = b.fk JOIN moz_bookmarks f ON f.id = b.parent "
    "ORDER BY 1, 3, 2";

bool Succeeded(const kit::ProgramRun& run) {
    return run.started && run.exitedNormally && run.exitCode == 0;
}

std::vector<std::u16string> FirefoxArguments(const fs::path& profile, const fs::path& page) {
    return {u"unshare",
            u"--net",
            u"--",
            u"firefox-esr",
            u"--headless",
            u"--no-remote",
            u"--profile",
            profile.u16string(),
            u"file://" + page.u16string()};
}

// Firefox on a page that never ends, until the object goes.
class RunningFirefox {
public:
    RunningFirefox(const fs::path& profile, const fs::path& page) {
        std::vector<std::string> texts{"timeout", "-k", "10", "600"};
        for (const std::u16string& argument : FirefoxArguments(profile, page))
            texts.push_back(platform::EncodeUtf8(argument));
        std::vector<char*> argv;
        for (std::string& text : texts)
            argv.push_back(text.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (::posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~RunningFirefox() { Quit(); }
    bool Started() const { return pid_ > 0; }
    void Quit() {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGTERM); // timeout passes it on to Firefox
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

// The time the file last changed; nothing while it does not exist.
std::optional<fs::file_time_type> ChangedAt(const fs::path& file) {
    std::error_code error;
    const fs::file_time_type time = fs::last_write_time(file, error);
    if (error)
        return std::nullopt;
    return time;
}

// Where the profile lies in the profiles folder: directly in it, as Firefox
// makes it, or two folders down, where Firefox's list may name it.
struct ProfilePlace {
    const char* name;
    fs::path folder;
};

std::ostream& operator<<(std::ostream& out, const ProfilePlace& place) {
    return out << place.name;
}

class BackupWhileFirefoxRuns : public testing::TestWithParam<ProfilePlace> {
protected:
    void SetUp() override {
        if (!Succeeded(kit::RunProgram("sh", {u"-c", u"command -v firefox-esr"})))
            GTEST_SKIP() << "firefox-esr is not installed (scripts/setup.sh installs it)";
        const kit::ProgramRun isolated = kit::RunProgram("unshare", {u"--net", u"true"});
        ASSERT_TRUE(Succeeded(isolated)) << "no network namespace: " << isolated.output;
        ::unsetenv("XDG_STATE_HOME");
        ASSERT_TRUE(sandbox.UnpackFixture());
        if (Profile() != sandbox.profiles / kProfile)
            MoveProfile();
    }

    // Into its place, and the list names it there.
    void MoveProfile() const {
        fs::create_directories(Profile().parent_path());
        fs::rename(sandbox.profiles / kProfile, Profile());
        const fs::path list = sandbox.profiles / "profiles.ini";
        std::string text = kit::Contents(list);
        const std::string from = "Path=" + kProfile.string() + "\n";
        const std::size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, from.size(), "Path=" + GetParam().folder.string() + "\n");
        kit::WriteFile(list, text);
    }

    fs::path Profile() const { return sandbox.profiles / GetParam().folder; }
    fs::path Places() const { return Profile() / "places.sqlite"; }

    kit::ProgramRun RunTool(const std::vector<std::u16string>& arguments) {
        return kit::RunProgram(kit::BuiltProgramFolder() / "corvane-tool", arguments);
    }

    kit::Sandbox sandbox;
};

TEST_P(BackupWhileFirefoxRuns, TheRestoredProfilesAreSoundAndFirefoxOpensThem) {
    const std::vector<std::string> bookmarks = kit::PlacesRows(Places(), kBookmarks);
    ASSERT_FALSE(bookmarks.empty());
    fs::remove(Places().string() + "-shm"); // made by that read
    const fs::path visiting = sandbox.File("visiting.html");
    kit::WriteFile(visiting, kVisitingPage);
    kit::WriteFile(Profile() / "user.js", kQuietStart);

    RunningFirefox firefox(Profile(), visiting);
    ASSERT_TRUE(firefox.Started());
    // Firefox holds the profile and writes its history, again and again.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    int changes = 0;
    std::optional<fs::file_time_type> last = ChangedAt(Places().string() + "-wal");
    while (!(changes >= 3 && platform::IsProfileLocked(Profile().u16string()))) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "Firefox never wrote its history";
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::optional<fs::file_time_type> now = ChangedAt(Places().string() + "-wal");
        changes += now != last ? 1 : 0;
        last = now;
    }

    const fs::path backup = sandbox.File("while-running.cvn");
    const kit::ProgramRun backupRun = RunTool({u"backup", backup.u16string()});
    const std::optional<fs::file_time_type> afterBackup = ChangedAt(Places().string() + "-wal");
    firefox.Quit();
    ASSERT_TRUE(Succeeded(backupRun)) << backupRun.output;
    EXPECT_NE(backupRun.output.find(platform::EncodeUtf8(texts::kCopyingWhileFirefoxRuns)),
              std::string::npos)
        << backupRun.output;
    RecordProperty("history written during the backup", afterBackup != last ? "yes" : "no");
    // Neither the profile's lock files nor a live log: each database went
    // in whole, as one file.
    const std::set<fs::path> entries = kit::ArchiveEntries(sandbox.Archiver(), backup);
    EXPECT_TRUE(entries.contains(GetParam().folder / "places.sqlite"));
    for (const fs::path& entry : entries) {
        const std::string name = entry.filename().string();
        EXPECT_FALSE(name == ".parentlock" || name == "lock" || name.ends_with("-wal") ||
                     name.ends_with("-shm"))
            << entry;
    }

    sandbox.UseHome(sandbox.root / "new-home");
    const kit::ProgramRun restoreRun = RunTool({u"restore", backup.u16string(), u"--yes"});
    ASSERT_TRUE(Succeeded(restoreRun)) << restoreRun.output;

    std::size_t databases = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(sandbox.profiles)) {
        if (!entry.is_regular_file() || entry.is_symlink() ||
            !firefox::IsSqliteDatabase(entry.path()))
            continue;
        ++databases;
        EXPECT_EQ(kit::PlacesOne(entry.path(), "PRAGMA integrity_check"), "ok") << entry.path();
    }
    EXPECT_GE(databases, 10u);
    EXPECT_FALSE(fs::exists(Profile() / ".parentlock"));
    EXPECT_FALSE(fs::is_symlink(Profile() / "lock"));
    EXPECT_EQ(kit::PlacesRows(Places(), kBookmarks), bookmarks);
    EXPECT_NE(kit::PlacesOne(Places(), "SELECT count(*) FROM moz_historyvisits v JOIN moz_places "
                                       "p ON p.id = v.place_id WHERE p.url LIKE '%visiting.html%'"),
              "0");
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(sandbox.profiles))
        if (entry.path().extension() == ".shm" || entry.path().string().ends_with("-shm"))
            fs::remove(entry.path()); // made by those reads

    const fs::path closing = sandbox.File("closing.html");
    kit::WriteFile(closing, kClosingPage);
    std::vector<std::u16string> arguments{u"-k", u"10", u"120"};
    for (const std::u16string& argument : FirefoxArguments(Profile(), closing))
        arguments.push_back(argument);
    const kit::ProgramRun reopened = kit::RunProgram("timeout", arguments);
    ASSERT_TRUE(Succeeded(reopened)) << reopened.output;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(sandbox.profiles))
        EXPECT_EQ(entry.path().string().find(".corrupt"), std::string::npos) << entry.path();
    EXPECT_EQ(kit::PlacesRows(Places(), kBookmarks), bookmarks);
}

INSTANTIATE_TEST_SUITE_P(Places, BackupWhileFirefoxRuns,
                         testing::Values(ProfilePlace{"InTheProfilesFolder", kProfile},
                                         ProfilePlace{"TwoFoldersDown",
                                                      fs::path("sub") / "inner" / kProfile}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
