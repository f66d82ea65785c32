// The daily backup: the systemd units it writes (checked by systemd's own
// verifier, their command read back as systemd splits it, run by a real
// user manager), the service's command run for real, keeping the newest of
// its own files by when they were written and nothing else, never writing
// over a file, and a set-up that fails, at any step, leaving the schedule as
// it was.

#include "ChildRun.h"
#include "FileTree.h"
#include "Sandbox.h"
#include "ScheduleKit.h"
#include "Unprivileged.h"
#include "UserManager.h"
#include "flows/Texts.h"
#include "platform/Utf8.h"
#include "schedule/Schedule.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
namespace texts = flows::texts;

namespace {

using kit::FixtureSandbox;
using kit::LogLines;
using kit::Program;
using kit::Utf8;

// ExecStart's arguments as systemd splits them: double quotes group, a
// backslash escapes, "%%" is "%" and "$$" is "$".
std::vector<std::string> ExecStartArguments(const std::string& service) {
    const std::size_t at = service.find("\nExecStart=");
    if (at == std::string::npos)
        return {};
    const std::size_t start = at + 11;
    const std::string line = service.substr(start, service.find('\n', start) - start);
    std::vector<std::string> arguments;
    std::string current;
    bool quoted = false, any = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\\' && i + 1 < line.size()) {
            current += line[++i];
        } else if ((c == '%' || c == '$') && i + 1 < line.size() && line[i + 1] == c) {
            current += line[++i];
        } else if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (c == ' ' && !quoted) {
            if (any || !current.empty())
                arguments.push_back(current);
            current.clear();
            any = false;
        } else {
            current += c;
        }
    }
    if (any || !current.empty())
        arguments.push_back(current);
    return arguments;
}

// The service's command for the folder, as systemd would run it.
std::vector<std::u16string> ServiceArguments(const fs::path& folder, int keep) {
    const auto units = schedule::MakeScheduleUnits(Program(), folder, keep, {});
    std::vector<std::u16string> arguments;
    if (!units)
        return arguments;
    const std::vector<std::string> command = ExecStartArguments(units->service);
    for (std::size_t i = 1; i < command.size(); ++i)
        arguments.push_back(platform::DecodeUtf8(command[i]));
    return arguments;
}

// One run of the service's command, in a time zone.
kit::ProgramRun RunService(const fs::path& folder, int keep, const char* zone = nullptr) {
    if (zone)
        ::setenv("TZ", zone, 1);
    kit::ProgramRun run = kit::RunProgram(Program(), ServiceArguments(folder, keep));
    ::unsetenv("TZ");
    return run;
}

std::vector<std::string> DatedFiles(const fs::path& folder) {
    std::vector<std::string> dated;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        if (schedule::IsDatedBackupName(entry.path().filename().string()))
            dated.push_back(entry.path().filename().string());
    std::sort(dated.begin(), dated.end());
    return dated;
}

// The file named in a log line: "DATE TIME PATH: END".
std::string LoggedName(const std::string& line) {
    const std::size_t end = line.rfind(".cvn: ");
    const std::size_t start = line.rfind('/', end);
    return end == std::string::npos || start == std::string::npos
               ? std::string()
               : line.substr(start + 1, end + 4 - start - 1);
}

TEST(Schedule, TheUnitsPassSystemdsVerifierAndCarryAnyFolderName) {
    const kit::TempFolder root("corvane-units");
    const fs::path folder = root / "Backups 100% \"mine\" $HOME\\x";
    fs::create_directories(folder);
    const auto units = schedule::MakeScheduleUnits(
        Program(), folder, 3, {flows::ItemKind::Cookies, flows::ItemKind::DownloadHistory});
    ASSERT_TRUE(units);
    EXPECT_NE(units->timer.find("\nPersistent=true\n"), std::string::npos);
    EXPECT_NE(units->timer.find("\nOnCalendar=daily\n"), std::string::npos);
    // A run that hangs ends long before the next day's.
    EXPECT_NE(units->service.find("\nTimeoutStartSec=6h\n"), std::string::npos);
    EXPECT_EQ(
        ExecStartArguments(units->service),
        (std::vector<std::string>{Program().string(), "scheduled-backup", "--to", folder.string(),
                                  "--keep", "3", "--leave-out", "Cookies,Download History"}));

    const fs::path unitFolder = root / "units";
    fs::create_directories(unitFolder);
    const std::string name = schedule::kUnitName;
    kit::WriteFile(unitFolder / (name + ".service"), units->service);
    kit::WriteFile(unitFolder / (name + ".timer"), units->timer);
    const kit::ProgramRun verified = kit::RunProgram(
        "systemd-analyze", {u"verify", (unitFolder / (name + ".service")).u16string(),
                            (unitFolder / (name + ".timer")).u16string()});
    EXPECT_TRUE(verified.started && verified.exitedNormally && verified.exitCode == 0)
        << verified.output;
    EXPECT_EQ(verified.output, "");

    EXPECT_FALSE(schedule::MakeScheduleUnits(Program(), root / "line\nbreak", 3, {}));
}

// What the timer starts each day: a dated backup in the folder, a new name
// for each run of the same minute; then the newest two of the backups the
// schedule wrote stay. Files it did not write stay, even of its pattern:
// backups from before it kept a record of what it wrote, and others.
TEST(Schedule, TheServicesCommandWritesADatedBackupAndKeepsTheNewestOfItsOwn) {
    FixtureSandbox sandbox;
    ASSERT_TRUE(sandbox.fixture);
    const fs::path folder = sandbox.File("daily backups");
    fs::create_directories(folder);
    const std::vector<std::string> earlier{"firefox-2020-01-01-0100.cvn",
                                           "firefox-2020-01-02-0100.cvn"};
    for (const std::string& name : earlier)
        kit::WriteFile(folder / name, "an earlier version's backup");
    for (const char* other :
         {"notes.txt", "firefox-2019-12-31.cvn", "firefox-1999-01-01-0100.cvn.txt"})
        kit::WriteFile(folder / other, "not the schedule's");
    const kit::FileTree others = kit::Snapshot(folder);

    std::vector<std::string> written;
    for (int run = 1; run <= 3; ++run) {
        const kit::ProgramRun ran = RunService(folder, 2);
        ASSERT_TRUE(ran.exitedNormally && ran.exitCode == 0) << ran.output;
        ASSERT_EQ(LogLines(sandbox).size(), std::size_t(run));
        written.push_back(LoggedName(LogLines(sandbox).back()));
    }
    EXPECT_EQ(LogLines(sandbox)[0].substr(20),
              folder.string() + "/" + written[0] + ": done, 0 older removed");
    EXPECT_EQ(LogLines(sandbox)[1].substr(20),
              folder.string() + "/" + written[1] + ": done, 0 older removed");
    EXPECT_EQ(LogLines(sandbox)[2].substr(20),
              folder.string() + "/" + written[2] + ": done, 1 older removed");
    std::vector<std::string> expected{earlier[0], earlier[1], written[1], written[2]};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(DatedFiles(folder), expected);
    for (const auto& [path, entry] : others)
        EXPECT_EQ(kit::Contents(folder / path), entry.content) << path;
    EXPECT_NE(written[1], written[2]);
    const fs::path made = folder / written[2];
    EXPECT_FALSE(kit::ArchiveEntries(sandbox.Archiver(), made).empty());
    EXPECT_EQ(fs::status(made).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

// The backup written last stays, whatever its name says: after a change of
// time zone the new name is six hours earlier than the one before, and a
// file named for a date to come (not the schedule's) outlives every run.
TEST(Schedule, RotationGoesByWhenTheBackupsWereWrittenNotByTheirNames) {
    FixtureSandbox sandbox;
    ASSERT_TRUE(sandbox.fixture);
    const fs::path folder = sandbox.File("daily");
    fs::create_directories(folder);
    const std::string future = "firefox-2099-01-01-0000.cvn";
    kit::WriteFile(folder / future, "named for a date to come");

    const kit::ProgramRun berlin = RunService(folder, 1, "Europe/Berlin");
    ASSERT_EQ(berlin.exitCode, 0) << berlin.output;
    const kit::ProgramRun newYork = RunService(folder, 1, "America/New_York");
    ASSERT_EQ(newYork.exitCode, 0) << newYork.output;

    const std::vector<std::string> lines = LogLines(sandbox);
    ASSERT_EQ(lines.size(), 2u);
    const std::string first = LoggedName(lines[0]), second = LoggedName(lines[1]);
    ASSERT_LT(second, first) << "the later run's name is the earlier one";
    EXPECT_NE(lines[1].find(": done, 1 older removed"), std::string::npos) << lines[1];
    EXPECT_EQ(DatedFiles(folder), (std::vector<std::string>{second, future}));
    EXPECT_EQ(kit::Contents(folder / future), "named for a date to come");
}

// A folder that two users back up into, sticky as a shared folder is: a
// run takes a name nobody has (the other user's files hold this minute's
// and the next minute's), and rotation never removes the other user's file,
// not even one that stands under a name this user's schedule wrote before.
TEST(Schedule, ASharedFolderKeepsAnotherUsersFiles) {
    FixtureSandbox sandbox;
    ASSERT_TRUE(sandbox.fixture);
    const fs::path shared = sandbox.File("family");
    fs::create_directories(shared);
    kit::OpenToEveryone(shared);
    fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);

    ASSERT_EQ(RunService(shared, 1).exitCode, 0);
    const std::string mine = DatedFiles(shared).at(0);
    // This user removes it; the other user's file takes its name.
    fs::remove(shared / mine);
    const std::time_t now = std::time(nullptr);
    const std::vector<std::string> theirs{mine, schedule::DatedBackupName(now),
                                          schedule::DatedBackupName(now + 60)};
    ASSERT_TRUE(kit::RunUnprivileged([&](const auto&) {
        for (const std::string& name : theirs)
            if (!fs::exists(shared / name))
                kit::WriteFile(shared / name, "the other user's backup");
    }));

    for (int run = 0; run < 2; ++run) {
        const kit::ProgramRun ran = RunService(shared, 1);
        ASSERT_EQ(ran.exitCode, 0) << ran.output;
    }
    const std::vector<std::string> lines = LogLines(sandbox);
    ASSERT_EQ(lines.size(), 3u);
    const std::string second = LoggedName(lines[1]), third = LoggedName(lines[2]);
    EXPECT_NE(lines[1].find(": done, 0 older removed"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find(": done, 1 older removed"), std::string::npos) << lines[2];
    for (const std::string& name : theirs) {
        EXPECT_EQ(kit::Contents(shared / name), "the other user's backup") << name;
        struct stat status {};
        ASSERT_EQ(::lstat((shared / name).c_str(), &status), 0);
        EXPECT_EQ(status.st_uid, kit::kUnprivilegedUser);
        EXPECT_NE(second, name);
        EXPECT_NE(third, name);
    }
    EXPECT_FALSE(fs::exists(shared / second));
    EXPECT_FALSE(kit::ArchiveEntries(sandbox.Archiver(), shared / third).empty());
}

// Another run (another user's, in the same minute) takes the name while
// this run writes: the other file stays as it is, and this run puts its
// backup under the next name.
TEST(Schedule, ANameTakenWhileTheRunWritesStaysAndTheRunTakesAnother) {
    FixtureSandbox sandbox;
    ASSERT_TRUE(sandbox.fixture);
    const fs::path folder = sandbox.File("daily");
    fs::create_directories(folder);
    const std::time_t launched = std::time(nullptr);
    std::vector<std::string> taken;
    std::string output;
    const platform::ChildOutcome run = kit::RunChild(
        {Program().u16string(), ServiceArguments(folder, 3), {}},
        [&output](std::string_view part) { output += part; },
        [&](long) {
            // Once the run's pending folder stands, it has chosen its name.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            for (bool pending = false; !pending && std::chrono::steady_clock::now() < deadline;) {
                for (const fs::directory_entry& entry : fs::directory_iterator(folder))
                    pending = pending || entry.path().filename().string().starts_with(".corvane-");
                if (!pending)
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            for (const std::time_t when : {launched, std::time(nullptr)}) {
                const std::string name = schedule::DatedBackupName(when);
                if (!fs::exists(folder / name)) {
                    kit::WriteFile(folder / name, "another run's backup");
                    taken.push_back(name);
                }
            }
        });
    ASSERT_TRUE(run.exitedNormally && run.exitCode == 0) << output;
    EXPECT_NE(output.find(Utf8(texts::kFileAppearedMeanwhile)), std::string::npos) << output;
    for (const std::string& name : taken)
        EXPECT_EQ(kit::Contents(folder / name), "another run's backup") << name;
    const std::vector<std::string> lines = LogLines(sandbox);
    ASSERT_EQ(lines.size(), 1u);
    const std::string mine = LoggedName(lines[0]);
    EXPECT_NE(lines[0].find(": done, 0 older removed"), std::string::npos) << lines[0];
    EXPECT_EQ(std::count(taken.begin(), taken.end(), mine), 0);
    EXPECT_FALSE(kit::ArchiveEntries(sandbox.Archiver(), folder / mine).empty());
    EXPECT_EQ(DatedFiles(folder).size(), taken.size() + 1);
}

// A folder that every run would refuse is refused at the set-up, with the
// backup's own words where it has them, and nothing is set up; a run into
// a folder inside the profiles folder says why in the log.
TEST(Schedule, TheSetUpRefusesAFolderEveryRunWouldRefuse) {
    FixtureSandbox sandbox;
    ASSERT_TRUE(sandbox.fixture);
    const fs::path quoted = sandbox.File("say \"daily\"");
    const fs::path notUtf8 = sandbox.File("caf\xe9");
    const fs::path inside = sandbox.profiles / "daily";
    for (const fs::path& folder : {quoted, notUtf8, inside})
        fs::create_directories(folder);
    const struct Case {
        fs::path folder;
        std::u16string refusal;
    } cases[] = {
        {quoted, texts::kFileNameQuote},
        {notUtf8, texts::kScheduleFolderNotUtf8},
        {sandbox.File("missing"), texts::NoSuchFolder(sandbox.File("missing").u16string())},
        {inside, texts::ScheduleFolderInProfiles(inside.u16string(), sandbox.ProfilesText())},
    };
    const fs::path config = sandbox.home / ".config/systemd";
    const kit::FileTree before = kit::Snapshot(config);
    for (const Case& c : cases) {
        const kit::ProgramRun run = kit::RunProgram(
            Program(), {u"schedule", u"--daily", u"--to",
                        platform::DecodeUtf8(c.folder.native(), platform::BrokenUnits::Keep),
                        u"--keep", u"2"});
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_EQ(run.output, "Error: " + Utf8(c.refusal) + "\n");
        EXPECT_EQ(kit::Difference(before, kit::Snapshot(config)), "");
    }

    // A folder this user may not write in, for a user who is not root.
    const fs::path others = sandbox.File("others");
    fs::create_directories(others);
    kit::OpenToEveryone(sandbox.program);
    kit::OpenToEveryone(others);
    const auto said = kit::RunUnprivileged([&](const auto& say) {
        ::setenv("HOME", others.c_str(), 1);
        const kit::ProgramRun run = kit::RunProgram(
            Program(), {u"schedule", u"--daily", u"--to", others.u16string(), u"--keep", u"2"});
        say(std::to_string(run.exitCode) + " " + run.output);
    });
    ASSERT_TRUE(said);
    EXPECT_EQ(*said, "1 Error: " + Utf8(texts::NoPermissionToWrite(others.u16string())) + "\n");

    const kit::ProgramRun run = RunService(inside, 2);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    const std::vector<std::string> lines = LogLines(sandbox);
    ASSERT_EQ(lines.size(), 1u);
    std::string reason = Utf8(texts::WithReason(
        texts::kCannotCreate,
        texts::ScheduleFolderInProfiles(inside.u16string(), sandbox.ProfilesText())));
    std::replace(reason.begin(), reason.end(), '\n', ' ');
    EXPECT_TRUE(lines[0].ends_with(": failed: " + reason)) << lines[0];
    EXPECT_EQ(fs::directory_iterator(inside), fs::directory_iterator());
}

// The schedule as a user manager has it: the unit files and folders, whether
// the timer is enabled and started, and the command systemd has loaded.
struct ScheduleState {
    kit::FileTree files;
    std::string enabled, active, command;
    bool operator==(const ScheduleState&) const = default;
};

ScheduleState StateOf(const kit::Sandbox& sandbox) {
    const std::u16string timer = platform::DecodeUtf8(std::string(schedule::kUnitName) + ".timer");
    const std::u16string service =
        platform::DecodeUtf8(std::string(schedule::kUnitName) + ".service");
    return {kit::Snapshot(sandbox.home / ".config/systemd"),
            kit::Systemctl({u"is-enabled", timer}).output,
            kit::Systemctl({u"is-active", timer}).output,
            kit::Systemctl({u"show", u"--property=ExecStart", service}).output};
}

std::string Describe(const ScheduleState& state) {
    std::string text = "enabled: " + state.enabled + "active: " + state.active + state.command;
    for (const auto& [path, entry] : state.files)
        text += kit::Printable(path) + "\n";
    return text;
}

// A set-up failed at each of its steps in turn (the SQLite way): the first
// one from nothing, then a new folder over a working schedule. Each failure
// leaves the units, their folders, their enabled and started state and what
// systemd loaded exactly as they were; then the set-up goes through. A
// user manager that is gone fails it for real, with the same result.
TEST(Schedule, ASetUpThatFailsAtAnyStepLeavesTheScheduleAsItWas) {
    FixtureSandbox sandbox;
    ASSERT_TRUE(sandbox.fixture);
    kit::UserManager manager;
    if (!manager.running())
        GTEST_SKIP() << "no systemd user manager can start here";
    const fs::path first = sandbox.File("first"), second = sandbox.File("second");
    fs::create_directories(first);
    fs::create_directories(second);
    for (const fs::path& folder : {first, second}) {
        const ScheduleState before = StateOf(sandbox);
        const std::uint64_t through =
            kit::FailEachStep(kit::SetUpSettings(folder), [&](std::uint64_t step) {
                const ScheduleState after = StateOf(sandbox);
                EXPECT_EQ(after, before) << "step " << step << "\n"
                                         << Describe(before) << "---\n"
                                         << Describe(after);
            });
        EXPECT_GT(through, 4u) << "the files, systemd told, the timer enabled";
        const ScheduleState on = StateOf(sandbox);
        EXPECT_EQ(on.enabled, "enabled\n");
        EXPECT_EQ(on.active, "active\n");
        EXPECT_NE(on.command.find(folder.string()), std::string::npos) << on.command;
    }

    const ScheduleState working = StateOf(sandbox);
    manager.Stop();
    const kit::FileTree files = kit::Snapshot(sandbox.home / ".config/systemd");
    const kit::ProgramRun failed = kit::RunProgram(
        Program(), {u"schedule", u"--daily", u"--to", first.u16string(), u"--keep", u"2"});
    EXPECT_EQ(failed.exitCode, 1) << failed.output;
    EXPECT_NE(
        failed.output.find(Utf8(texts::SchedulerFailed(u"systemctl --user daemon-reload", u""))),
        std::string::npos)
        << failed.output;
    EXPECT_EQ(kit::Difference(files, kit::Snapshot(sandbox.home / ".config/systemd")), "");
    EXPECT_NE(working.command.find(second.string()), std::string::npos);
}

// The set-up for real, and the timer's service started by systemd itself:
// it makes the day's backup, and --off takes it all away again.
TEST(Schedule, SystemdRunsTheServiceTheSetUpWrites) {
    FixtureSandbox sandbox;
    ASSERT_TRUE(sandbox.fixture);
    kit::UserManager manager;
    if (!manager.running())
        GTEST_SKIP() << "no systemd user manager can start here";
    const fs::path folder = sandbox.File("daily");
    fs::create_directories(folder);
    const kit::ProgramRun on = kit::RunProgram(
        Program(), {u"schedule", u"--daily", u"--to", folder.u16string(), u"--keep", u"2"});
    ASSERT_EQ(on.exitCode, 0) << on.output;
    const std::u16string service =
        platform::DecodeUtf8(std::string(schedule::kUnitName) + ".service");
    const kit::SystemctlRun started = kit::Systemctl({u"start", service});
    EXPECT_EQ(started.exitCode, 0) << started.output;
    ASSERT_EQ(DatedFiles(folder).size(), 1u);
    const std::vector<std::string> lines = LogLines(sandbox);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(": done, 0 older removed"), std::string::npos) << lines[0];

    const kit::ProgramRun off = kit::RunProgram(Program(), {u"schedule", u"--off"});
    EXPECT_EQ(off.exitCode, 0) << off.output;
    EXPECT_EQ(kit::Systemctl({u"is-enabled",
                              platform::DecodeUtf8(std::string(schedule::kUnitName) + ".timer")})
                  .exitCode,
              1);
    EXPECT_FALSE(
        fs::exists(schedule::UserUnitFolder() / (std::string(schedule::kUnitName) + ".service")));
}

// Where systemd's user manager cannot be reached, the set-up says so and
// leaves no unit behind; turning off what is not on is no error.
TEST(Schedule, ASetUpThatFailsLeavesNothingBehind) {
    if (kit::RunProgram("systemctl", {u"--user", u"is-system-running"}).output.find("running") !=
        std::string::npos)
        GTEST_SKIP() << "a user manager runs here: the set-up would succeed";
    kit::Sandbox sandbox;
    ::unsetenv("XDG_CONFIG_HOME");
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

    const kit::ProgramRun off = kit::RunProgram(Program(), {u"schedule", u"--off"});
    EXPECT_EQ(off.exitCode, 0) << off.output;
    EXPECT_EQ(off.output, Utf8(texts::kScheduleOff) + "\n");

    const kit::ProgramRun missing =
        kit::RunProgram(Program(), {u"schedule", u"--daily", u"--to",
                                    sandbox.File("none").u16string(), u"--keep", u"3"});
    EXPECT_EQ(missing.exitCode, 1) << missing.output;
    EXPECT_NE(missing.output.find(Utf8(texts::NoSuchFolder(sandbox.File("none").u16string()))),
              std::string::npos)
        << missing.output;
}

} // namespace
