// The daily backup: the systemd units it writes (checked by systemd's own
// verifier, their command read back as systemd splits it), the service's
// command run for real, keeping the newest of its own files and nothing
// else, and a set-up that fails leaving nothing behind.

#include "ChildRun.h"
#include "FileTree.h"
#include "Sandbox.h"
#include "operations/Texts.h"
#include "platform/Utf8.h"
#include "ui/console/Schedule.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace fs = std::filesystem;
namespace texts = operations::texts;

namespace {

fs::path Program() {
    return kit::BuiltProgramFolder() / "corvane-tool";
}

// ExecStart's arguments as systemd splits them: double quotes group, a
// backslash escapes, "%%" is "%" and "$$" is "$".
std::vector<std::string> ExecStartArguments(const std::string& service) {
    // The line break in the search text makes the key count only at the start of a line.
    const std::size_t at = service.find("\nExecStart=");
    // A unit without the line gives an empty list, which fails the comparison in one test and the
    // size check in the other.
    if (at == std::string::npos)
        return {};
    // 11 is the length of the searched text: one line break and the ten characters of
    // "ExecStart=".
    const std::size_t start = at + 11;
    // If no line break follows, the length is still huge and substr stops at the end of the text,
    // so a last line without one is read whole.
    const std::string line = service.substr(start, service.find('\n', start) - start);
    std::vector<std::string> arguments;
    std::string current;
    // `any` remembers that quotes were seen, so that "" yields an empty argument instead of none.
    bool quoted = false, any = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // Tested before the quotes, so an escaped quote joins the argument without opening or
        // closing a group. A lone backslash at the line's end falls through and is kept.
        if (c == '\\' && i + 1 < line.size()) {
            current += line[++i];
        } else if ((c == '%' || c == '$') && i + 1 < line.size() && line[i + 1] == c) {
            // The index steps over the second of the pair: "100%%" gives "100%", and "$$HOME"
            // gives "$HOME".
            current += line[++i];
        } else if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (c == ' ' && !quoted) {
            // Several spaces in a row add no empty arguments.
            if (any || !current.empty())
                arguments.push_back(current);
            current.clear();
            any = false;
        } else {
            current += c;
        }
    }
    // The last argument has no space after it to end it.
    if (any || !current.empty())
        arguments.push_back(current);
    return arguments;
}

std::string Utf8(const std::u16string& text) {
    return platform::EncodeUtf8(text);
}

TEST(Schedule, TheUnitsPassSystemdsVerifierAndCarryAnyFolderName) {
    const kit::TempFolder root("corvane-units");
    // One name with a space, a percent sign, double quotes, a dollar sign and a backslash, each
    // special in an ExecStart line.
    const fs::path folder = root / "Backups 100% \"mine\" $HOME\\x";
    fs::create_directories(folder);
    const auto units = ui::console::MakeScheduleUnits(
        Program(), folder, 3, {"CookiesCheckBox", "DownloadHistoryCheckBox"});
    ASSERT_TRUE(units);
    // Persistent=true makes systemd catch up on a run missed while the machine was off. The line
    // breaks on both sides demand the whole line.
    EXPECT_NE(units->timer.find("\nPersistent=true\n"), std::string::npos);
    EXPECT_NE(units->timer.find("\nOnCalendar=daily\n"), std::string::npos);
    EXPECT_EQ(
        ExecStartArguments(units->service),
        (std::vector<std::string>{Program().string(), "scheduled-backup", "--to", folder.string(),
                                  "--keep", "3", "--leave-out", "Cookies,Download History"}));

    const fs::path unitFolder = root / "units";
    fs::create_directories(unitFolder);
    // Both files share one name because a timer starts the service of the same name unless told
    // otherwise.
    const std::string name = ui::console::kUnitName;
    kit::WriteFile(unitFolder / (name + ".service"), units->service);
    kit::WriteFile(unitFolder / (name + ".timer"), units->timer);
    const kit::ProgramRun verified = kit::RunProgram(
        "systemd-analyze", {u"verify", (unitFolder / (name + ".service")).u16string(),
                            (unitFolder / (name + ".timer")).u16string()});
    EXPECT_TRUE(verified.started && verified.exitedNormally && verified.exitCode == 0)
        << verified.output;
    // The verifier can print warnings and still exit with 0, so its silence is checked too.
    EXPECT_EQ(verified.output, "");

    // A line break would end the ExecStart line inside the folder's name, so no units are made for
    // such a folder.
    EXPECT_FALSE(ui::console::MakeScheduleUnits(Program(), root / "line\nbreak", 3, {}));
}

// What the timer starts each day: a dated backup in the folder, then the
// newest three of the dated backups stay, and no other file is touched.
TEST(Schedule, TheServicesCommandWritesADatedBackupAndKeepsTheNewestOfItsOwn) {
    kit::Sandbox sandbox;
    ::unsetenv("XDG_STATE_HOME");
    ASSERT_TRUE(sandbox.UnpackFixture());
    const fs::path folder = sandbox.File("daily backups");
    fs::create_directories(folder);
    for (const char* earlier : {"firefox-2020-01-01-0100.cvn", "firefox-2020-01-02-0100.cvn",
                                "firefox-2020-01-03-0100.cvn", "firefox-2020-01-04-0100.cvn"})
        kit::WriteFile(folder / earlier, "an earlier run's backup");
    // Near misses of the dated names: one lacks the time, one has a further ending. Both carry
    // dates older than the backups above, so a looser match would remove them first.
    for (const char* other :
         {"notes.txt", "firefox-2019-12-31.cvn", "firefox-1999-01-01-0100.cvn.txt"})
        kit::WriteFile(folder / other, "not the schedule's");
    const auto units = ui::console::MakeScheduleUnits(Program(), folder, 3, {"CookiesCheckBox"});
    ASSERT_TRUE(units);
    const std::vector<std::string> command = ExecStartArguments(units->service);
    // front() needs the program's path, and the loop below needs something after it.
    ASSERT_GE(command.size(), 2u);
    std::vector<std::u16string> arguments;
    for (std::size_t i = 1; i < command.size(); ++i)
        arguments.push_back(platform::DecodeUtf8(command[i]));

    // The program and arguments come from the unit's text, so a mistake in its quoting fails here
    // as well.
    const kit::ProgramRun run = kit::RunProgram(command.front(), arguments);
    ASSERT_TRUE(run.exitedNormally && run.exitCode == 0) << run.output;

    std::vector<std::string> dated, others;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        (ui::console::IsDatedBackupName(entry.path().filename().string()) ? dated : others)
            .push_back(entry.path().filename().string());
    // A folder is listed in no fixed order. The dates are zero-padded from year to minute, so
    // sorting by name sorts by time and puts the new backup last.
    std::sort(dated.begin(), dated.end());
    std::sort(others.begin(), others.end());
    // Four earlier backups and the new one make five; keeping three removes those of January 1 and
    // 2. The indexes below rely on this size.
    ASSERT_EQ(dated.size(), 3u);
    EXPECT_EQ(dated[0], "firefox-2020-01-03-0100.cvn");
    EXPECT_EQ(dated[1], "firefox-2020-01-04-0100.cvn");
    const fs::path made = folder / dated[2];
    // Entries can be listed only from a real archive, not from the placeholder text of the earlier
    // files.
    EXPECT_FALSE(kit::ArchiveEntries(sandbox.Archiver(), made).empty());
    // Exactly mode 0600: no one but the owner may read a backup of the profiles.
    EXPECT_EQ(fs::status(made).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(others, (std::vector<std::string>{"firefox-1999-01-01-0100.cvn.txt",
                                                "firefox-2019-12-31.cvn", "notes.txt"}));
    // With XDG_STATE_HOME unset above, the log lies in the default state folder below the home.
    const std::string log = kit::Contents(sandbox.home / ".local/state/corvane-tool/schedule.log");
    EXPECT_NE(log.find(made.string() + ": done, 2 older removed\n"), std::string::npos) << log;
    // One run adds one line.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
}

// Where systemd's user manager cannot be reached, the set-up says so and
// leaves no unit behind; turning off what is not on is no error.
TEST(Schedule, ASetUpThatFailsLeavesNothingBehind) {
    if (kit::RunProgram("systemctl", {u"--user", u"is-system-running"}).output.find("running") !=
        std::string::npos)
        GTEST_SKIP() << "a user manager runs here: the set-up would succeed";
    kit::Sandbox sandbox;
    ::unsetenv("XDG_CONFIG_HOME");
    // The folder must exist, or the set-up would stop at the missing folder as in the last case
    // below. It is made before the snapshot so as not to count as a difference.
    fs::create_directories(sandbox.File("out"));
    const kit::FileTree before = kit::Snapshot(sandbox.root.path());
    const kit::ProgramRun on =
        kit::RunProgram(Program(), {u"schedule", u"--daily", u"--to",
                                    sandbox.File("out").u16string(), u"--keep", u"3"});
    EXPECT_EQ(on.exitCode, 1) << on.output;
    EXPECT_NE(on.output.find("Error: " +
                             Utf8(texts::SchedulerFailed(u"systemctl --user daemon-reload", u""))),
              std::string::npos)
        << on.output;
    EXPECT_EQ(kit::Difference(before, kit::Snapshot(sandbox.root.path())), "");

    // Nothing was turned on, since the set-up above failed.
    const kit::ProgramRun off = kit::RunProgram(Program(), {u"schedule", u"--off"});
    EXPECT_EQ(off.exitCode, 0) << off.output;
    EXPECT_EQ(off.output, Utf8(texts::kScheduleOff) + "\n");

    const kit::ProgramRun missing =
        kit::RunProgram(Program(), {u"schedule", u"--daily", u"--to",
                                    sandbox.File("none").u16string(), u"--keep", u"3"});
    EXPECT_EQ(missing.exitCode, 1) << missing.output;
    // The exit code is 1 here as for the failed set-up above, so only the message tells the two
    // apart.
    EXPECT_NE(missing.output.find(Utf8(texts::NoSuchFolder(sandbox.File("none").u16string()))),
              std::string::npos)
        << missing.output;
}

} // namespace
