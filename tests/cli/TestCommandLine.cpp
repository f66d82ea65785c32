// The command line as a user or a script meets it: the real program,
// started as a child with the real 7-Zip, in a home of the test's own.
// Usage errors, the flows' refusals and questions with their exit codes,
// a backup and a restore, and a password from standard input.

#include "ChildRun.h"
#include "FileTree.h"
#include "HeldLock.h"
#include "Sandbox.h"
#include "flows/ItemNames.h"
#include "flows/Texts.h"
#include "platform/Utf8.h"
#include "cli/CommandLine.h"
#include "cli/ConsoleOutput.h"
#include "cli/ConsoleStreams.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <optional>
#include <pty.h>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
namespace texts = flows::texts;

namespace {

fs::path Program() {
    return kit::BuiltProgramFolder() / "corvane-tool";
}

struct ProgramResult {
    int exitCode = -1;
    std::string output; // standard output and standard error together
};

ProgramResult RunTool(const std::vector<std::u16string>& arguments, const std::string& input = {}) {
    const kit::ProgramRun run = kit::RunProgram(Program(), arguments, input);
    EXPECT_TRUE(run.started && run.exitedNormally) << run.output;
    return {run.exitCode, run.output};
}

// What the program writes to standard output alone.
std::string StandardOutputOf(const std::vector<std::u16string>& arguments) {
    std::vector<std::u16string> shell{u"-c", u"exec \"$0\" \"$@\" 2>/dev/null",
                                      Program().u16string()};
    shell.insert(shell.end(), arguments.begin(), arguments.end());
    return kit::RunProgram("/bin/sh", shell).output;
}

// A profile folder of the fixture.
fs::path AProfile(const kit::Sandbox& sandbox) {
    for (const fs::directory_entry& entry : fs::directory_iterator(sandbox.profiles))
        if (fs::exists(entry.path() / "prefs.js"))
            return entry.path();
    throw std::runtime_error("the fixture has no profile");
}

std::string Utf8(const std::u16string& text) {
    return platform::EncodeUtf8(text);
}

// Starts a program as a shell at a terminal or a desktop would, whatever
// this test process ignores (it ignores SIGPIPE, as the program's children
// do): every signal at its default action, none blocked. `input`, `output`:
// its standard input and its standard output and error; or, with a
// terminal, a session of its own on that terminal for all three.
pid_t StartAsFromAShell(const std::vector<std::string>& arguments, int input, int output,
                        const char* terminal = nullptr) {
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (terminal) {
        // Opened in the new session, the terminal becomes its controlling one.
        flags |= POSIX_SPAWN_SETSID;
        posix_spawn_file_actions_addopen(&actions, 0, terminal, O_RDWR, 0);
        posix_spawn_file_actions_adddup2(&actions, 0, 1);
        posix_spawn_file_actions_adddup2(&actions, 0, 2);
    } else {
        posix_spawn_file_actions_adddup2(&actions, input, 0);
        posix_spawn_file_actions_adddup2(&actions, output, 1);
        posix_spawn_file_actions_adddup2(&actions, output, 2);
    }
    posix_spawnattr_setflags(&attributes, flags);
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int error = ::posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return error == 0 ? pid : -1;
}

int WaitFor(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// Reads from `file` into `read` until it holds `text`, or else until the
// writers have gone.
bool ReadUntil(int file, std::string& read, const std::optional<std::string>& text = {}) {
    char buffer[4096];
    while (!text || read.find(*text) == std::string::npos) {
        const ssize_t count = ::read(file, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        read.append(buffer, static_cast<std::size_t>(count));
    }
    return true;
}

class Pipe {
public:
    Pipe() { EXPECT_EQ(::pipe2(ends_, O_CLOEXEC), 0); }
    ~Pipe() {
        CloseReading();
        CloseWriting();
    }
    int Reading() const { return ends_[0]; }
    int Writing() const { return ends_[1]; }
    void CloseReading() { Close(0); }
    void CloseWriting() { Close(1); }

private:
    void Close(int end) {
        if (ends_[end] >= 0)
            ::close(ends_[end]);
        ends_[end] = -1;
    }
    int ends_[2] = {-1, -1};
};

const char* SignalName(int signal) {
    return signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "SIGHUP";
}

TEST(CommandLineUsage, ErrorsAreToldWithExitCodeTwoBeforeAnythingIsLookedAt) {
    const std::u16string items = flows::ItemNames();
    struct Case {
        std::vector<std::u16string> arguments;
        std::u16string text;
    } cases[] = {
        {{u"frobnicate"}, texts::UnknownCommand(u"frobnicate")},
        {{u"backup"}, texts::MissingFileArgument(u"backup")},
        {{u"restore", u"--yes"}, texts::MissingFileArgument(u"restore")},
        {{u"backup", u"a.cvn", u"b.cvn"}, texts::ExtraArgument(u"b.cvn")},
        {{u"backup", u"a.cvn", u"--force"}, texts::UnknownOption(u"--force", u"backup")},
        {{u"restore", u"a.cvn", u"--leave-out", u"Cookies"},
         texts::UnknownOption(u"--leave-out", u"restore")},
        {{u"backup", u"a.cvn", u"--leave-out"}, texts::MissingOptionValue(u"--leave-out")},
        {{u"backup", u"a.cvn", u"--leave-out", u"Cookies,Nope"},
         texts::UnknownItem(u"Nope", items)},
        {{u"backup", u"a.cvn", u"--leave-out=cookies,"}, texts::UnknownItem(u"", items)},
        {{u"--version", u"extra"}, texts::UnknownCommand(u"--version")},
        {{u"schedule"}, texts::kScheduleUsage},
        {{u"schedule", u"--daily", u"--keep", u"3"}, texts::kScheduleUsage},
        {{u"schedule", u"--off", u"--daily"}, texts::kScheduleUsage},
        {{u"schedule", u"--daily", u"--to", u"d", u"--keep", u"0"}, texts::BadKeepCount(u"0")},
        {{u"schedule", u"--daily", u"--to", u"d", u"--keep", u"3x"}, texts::BadKeepCount(u"3x")},
        {{u"schedule", u"--off", u"--password"}, texts::kScheduleUsage},
        {{u"schedule", u"--daily", u"--to", u"d", u"--keep", u"3", u"--password-stdin"},
         texts::UnknownOption(u"--password-stdin", u"schedule")},
        {{u"schedule", u"--daily", u"--to", u"d", u"--keep", u"3", u"--leave-out", u"Nope"},
         texts::UnknownItem(u"Nope", items)},
    };
    for (const Case& c : cases) {
        const ProgramResult run = RunTool(c.arguments);
        EXPECT_EQ(run.exitCode, 2) << run.output;
        EXPECT_NE(run.output.find(Utf8(c.text)), std::string::npos) << run.output;
        EXPECT_NE(run.output.find(Utf8(texts::kSeeHelp)), std::string::npos) << run.output;
        EXPECT_EQ(StandardOutputOf(c.arguments), "");
    }
}

TEST(CommandLineUsage, HelpAndVersionGoToStandardOutput) {
    EXPECT_EQ(StandardOutputOf({u"--help"}),
              Utf8(texts::CommandLineHelp(flows::ItemNames())));
    EXPECT_EQ(StandardOutputOf({u"backup", u"x.cvn", u"-h"}),
              Utf8(texts::CommandLineHelp(flows::ItemNames())));
    EXPECT_EQ(StandardOutputOf({u"--version"}), Utf8(texts::VersionLine(u"1.0.0")) + "\n");
    EXPECT_EQ(RunTool({u"--version"}).exitCode, 0);
}

TEST(CommandLineUsage, ItemNamesAreTheWindowsInAnyCase) {
    const auto parsed =
        cli::ParseCommandLine({u"backup", u"a.cvn", u"--leave-out",
                                       u" download HISTORY ,Cookies", u"--leave-out=mimetypes"});
    const auto* command = std::get_if<cli::Command>(&parsed);
    ASSERT_NE(command, nullptr);
    using enum flows::ItemKind;
    EXPECT_EQ(command->leftOut, (std::vector{DownloadHistory, Cookies, MimeTypes}));
}

// The flows' refusals and questions, in the window's words, as lines on
// standard error, and what each leaves behind: nothing changed.
TEST(CommandLineFlows, RefusalsAndQuestionsTellTheWindowsTextsAndChangeNothing) {
    struct Case {
        const char* name;
        std::function<void(const kit::Sandbox&)> setUp;
        std::vector<std::u16string> arguments; // %1: the sandbox
        std::string input;
        int exitCode;
        std::vector<std::u16string> lines; // in this order; %1: the sandbox
    };
    const std::u16string information = u"Information: ", error = u"Error: ", confirm = u"Confirm: ";
    const auto oldFile = [](const kit::Sandbox& s) { kit::WriteFile(s.File("old.cvn"), "old"); };
    const Case cases[] = {
        {"NoProfilesFolder",
         [](const kit::Sandbox& s) { fs::remove_all(s.profiles); },
         {u"backup", u"%1/new.cvn"},
         "",
         1,
         {information + texts::kBackupNoProfilesFolder}},
        {"EmptyFileName", {}, {u"backup", u" "}, "", 1, {information + texts::kBackupNoFileName}},
        {"ShortPassword",
         {},
         {u"backup", u"%1/new.cvn", u"--password-stdin"},
         "ab\n",
         1,
         {error + texts::kBackupPasswordLength}},
        {"PasswordsMustNotHoldQuotes",
         {},
         {u"backup", u"%1/new.cvn", u"--password-stdin"},
         "pass\"word\n",
         1,
         {error + texts::kPasswordQuote}},
        {"OverwriteNotAnswered",
         oldFile,
         {u"backup", u"%1/old.cvn"},
         "",
         3,
         {confirm + texts::OverwriteQuestion(u"%1/old.cvn"), texts::kNotAnsweredYes}},
        {"RestoreWhileFirefoxRuns",
         oldFile,
         {u"restore", u"%1/old.cvn", u"--yes"},
         "",
         1,
         {information + texts::kCloseFirefox}},
        {"RestoreMissingFile",
         {},
         {u"restore", u"%1/none.cvn", u"--yes"},
         "",
         1,
         {information + texts::FileNotExists(u"%1/none.cvn")}},
        {"RestoreIntoNoProfilesFolderNotAnswered",
         [&](const kit::Sandbox& s) {
             oldFile(s);
             fs::remove_all(s.profiles);
         },
         {u"restore", u"%1/old.cvn"},
         "",
         3,
         {confirm + texts::CreateProfilesFolderQuestion(u"%1/home/.config/mozilla/firefox"),
          texts::kNotAnsweredYes}},
        {"RestoreNotABackup",
         oldFile,
         {u"restore", u"%1/old.cvn", u"--yes"},
         "",
         1,
         {texts::kTesting, texts::kError, error + texts::kCannotRestore}},
        {"BackupInsideTheProfilesFolder",
         {},
         {u"backup", u"%1/home/.config/mozilla/firefox/daily/inside.cvn", u"--yes"},
         "",
         1,
         {error +
          texts::WithReason(texts::kCannotCreate,
                            texts::InsideProfilesFolder(u"%1/home/.config/mozilla/firefox"))}},
        // Bytes that are not the password typed: "ff fe fd" and "80 81 82"
        // would both become three U+FFFD, and 7-Zip takes no NUL.
        {"PasswordNotUtf8",
         {},
         {u"backup", u"%1/new.cvn", u"--password-stdin"},
         "\xff\xfe\xfd\n",
         1,
         {error + texts::kInputNotUtf8}},
        {"PasswordHoldingNul",
         {},
         {u"backup", u"%1/new.cvn", u"--password-stdin"},
         std::string("pass\0word\n", 10),
         1,
         {error + texts::kInputHoldsNul}},
        {"RestorePasswordNotUtf8",
         oldFile,
         {u"restore", u"%1/old.cvn", u"--password-stdin", u"--yes"},
         "\x80\x81\x82\n",
         1,
         {error + texts::kInputNotUtf8}},
        {"SchedulePasswordHoldingNul",
         {},
         {u"schedule", u"--daily", u"--to", u"%1", u"--keep", u"2", u"--password"},
         std::string("pass\0word\n", 10),
         1,
         {error + texts::kInputHoldsNul}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kit::Sandbox sandbox; // its home is the child's
        ASSERT_TRUE(sandbox.UnpackFixture());
        if (c.setUp)
            c.setUp(sandbox);
        const std::u16string root = sandbox.root.path().u16string();
        const auto fill = [&root](std::u16string text) {
            for (std::size_t at; (at = text.find(u"%1")) != std::u16string::npos;)
                text.replace(at, 2, root);
            return text;
        };
        // Firefox's lock on a profile: the command line restores no more than the window.
        std::unique_ptr<kit::HeldLock> firefox;
        if (std::string_view(c.name) == "RestoreWhileFirefoxRuns")
            firefox = std::make_unique<kit::HeldLock>(kit::ProfileLockFile(AProfile(sandbox)));
        std::vector<std::u16string> arguments;
        for (const std::u16string& argument : c.arguments)
            arguments.push_back(fill(argument));
        const kit::FileTree before = kit::Snapshot(sandbox.root.path());

        const ProgramResult run = RunTool(arguments, c.input);

        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        std::size_t at = 0;
        for (const std::u16string& line : c.lines) {
            at = run.output.find(Utf8(fill(line)) + "\n", at);
            EXPECT_NE(at, std::string::npos) << Utf8(fill(line)) << "\nin:\n" << run.output;
        }
        EXPECT_EQ(kit::Difference(before, kit::Snapshot(sandbox.root.path())), "");
        EXPECT_EQ(StandardOutputOf(arguments), "");
    }
}

// A backup with items left out and a password from standard input, then its
// restore into a new home, as the buttons make them.
TEST(CommandLineFlows, BackupAndRestoreWithAPasswordFromStandardInput) {
    kit::Sandbox sandbox;
    ASSERT_TRUE(sandbox.UnpackFixture());
    const kit::FileTree profiles = kit::Snapshot(sandbox.profiles);
    const fs::path backup = sandbox.File("profiles.cvn");

    const ProgramResult backupRun = RunTool({u"backup", backup.u16string(), u"--leave-out",
                                             u"search,Saved Passwords", u"--password-stdin"},
                                            "s3cret pass\n");
    ASSERT_EQ(backupRun.exitCode, 0) << backupRun.output;
    for (const char16_t* line : {texts::kBackingUp, texts::kDone})
        EXPECT_NE(backupRun.output.find(Utf8(line) + "\n"), std::string::npos) << backupRun.output;
    EXPECT_NE(backupRun.output.find("Information: " + Utf8(texts::kBackupDone)), std::string::npos);
    EXPECT_EQ(backupRun.output.find("s3cret"), std::string::npos);
    const auto entries = kit::ArchiveEntries(sandbox.Archiver(), backup, u"s3cret pass");
    ASSERT_FALSE(entries.empty());
    EXPECT_TRUE(kit::ArchiveEntries(sandbox.Archiver(), backup).empty()) << "names not encrypted";
    for (const fs::path& entry : entries) {
        const std::string name = entry.filename().string();
        EXPECT_FALSE(name.starts_with("search") || name == "key4.db" || name.starts_with("logins"))
            << name;
    }

    // The wrong password: the test fails, nothing is written.
    sandbox.UseHome(sandbox.root / "new-home");
    const ProgramResult wrong =
        RunTool({u"restore", backup.u16string(), u"--password-stdin", u"--yes"}, "not it\n");
    EXPECT_EQ(wrong.exitCode, 1) << wrong.output;
    EXPECT_NE(wrong.output.find(Utf8(texts::kWrongPassword)), std::string::npos) << wrong.output;
    EXPECT_TRUE(kit::Snapshot(sandbox.profiles).empty());

    const ProgramResult restoreRun =
        RunTool({u"restore", backup.u16string(), u"--password-stdin", u"--yes"}, "s3cret pass\n");
    ASSERT_EQ(restoreRun.exitCode, 0) << restoreRun.output;
    EXPECT_NE(restoreRun.output.find("Information: " + Utf8(texts::kRestoreDone)),
              std::string::npos);
    kit::FileTree expected;
    for (const auto& [path, entry] : profiles) {
        const std::string name = path.filename().string();
        if (!(name.starts_with("search") || name == "key4.db" || name.starts_with("logins")))
            expected.emplace(path, entry);
    }
    kit::FileTree restored = kit::Snapshot(sandbox.profiles);
    restored.erase("profiles.ini"); // merged with the list of the new home
    expected.erase("profiles.ini");
    EXPECT_EQ(kit::Difference(expected, restored), "");
}

// Unlike the window, the command line backs up while Firefox has a profile
// open: a copy of the profiles taken meanwhile, without the lock files, in
// a private folder that goes with the run. Firefox's lock file, and the
// databases' logs, which their copies hold, are the only difference from
// the backup made once it has closed.
TEST(CommandLineFlows, WhileFirefoxRunsTheBackupIsOfACopyWithoutTheLockFiles) {
    kit::Sandbox sandbox;
    ASSERT_TRUE(sandbox.UnpackFixture());
    const fs::path profile = AProfile(sandbox);
    const fs::path whileOpen = sandbox.File("while-open.cvn");
    const fs::path closed = sandbox.File("closed.cvn");
    kit::FileTree before;
    {
        const kit::HeldLock firefox(kit::ProfileLockFile(profile));
        before = kit::Snapshot(sandbox.root.path());
        const ProgramResult run = RunTool({u"backup", whileOpen.u16string()});
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find(Utf8(texts::kCopyingWhileFirefoxRuns) + "\n"), std::string::npos)
            << run.output;
    }
    kit::FileTree after = kit::Snapshot(sandbox.root.path());
    ASSERT_EQ(after.erase(whileOpen.filename()), 1u);
    EXPECT_EQ(kit::Difference(before, after), "") << "the copy stayed behind";

    const ProgramResult run = RunTool({u"backup", closed.u16string()});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find(Utf8(texts::kCopyingWhileFirefoxRuns)), std::string::npos);
    std::set<fs::path> expected = kit::ArchiveEntries(sandbox.Archiver(), closed);
    for (const char* lockFile : {".parentlock", "lock"})
        ASSERT_EQ(expected.erase(profile.filename() / lockFile), 1u) << lockFile;
    // Each database's copy holds its log.
    std::erase_if(expected, [](const fs::path& entry) {
        const std::string name = entry.filename().string();
        return name.ends_with("-wal") || name.ends_with("-shm") || name.ends_with("-journal");
    });
    const std::set<fs::path> entries = kit::ArchiveEntries(sandbox.Archiver(), whileOpen);
    std::set<fs::path> onlyOne;
    std::set_symmetric_difference(entries.begin(), entries.end(), expected.begin(), expected.end(),
                                  std::inserter(onlyOne, onlyOne.end()));
    EXPECT_TRUE(onlyOne.empty()) << kit::Describe(onlyOne);
}

// An output that cannot be written is a failure, even where the rest went
// well; a run whose output is gone ends as a stop, changing nothing.
TEST(CommandLineEnds, AnOutputThatCannotBeWrittenIsExitCodeOne) {
    kit::Sandbox sandbox;
    ASSERT_TRUE(sandbox.UnpackFixture());
    const std::u16string backup = sandbox.File("b.cvn").u16string();
    const struct {
        const char* redirection;
        std::vector<std::u16string> arguments;
    } cases[] = {
        {">/dev/full", {u"--version"}},
        {">/dev/full", {u"--help"}},
        {"2>/dev/full", {u"backup", backup, u"--yes"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8(c.arguments.front()));
        const kit::FileTree before = kit::Snapshot(sandbox.root.path());
        std::vector<std::u16string> shell{
            u"-c", u"exec \"$0\" \"$@\" " + platform::DecodeUtf8(c.redirection),
            Program().u16string()};
        shell.insert(shell.end(), c.arguments.begin(), c.arguments.end());
        const kit::ProgramRun run = kit::RunProgram("/bin/sh", shell);
        EXPECT_TRUE(run.exitedNormally);
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_EQ(kit::Difference(before, kit::Snapshot(sandbox.root.path())), "");
    }
}

// Output to a reader that goes away (`| head -1`, a pipe already closed)
// ends a backup as a stop does, with exit code 1, not by SIGPIPE on the
// way: the copy of the profiles taken while Firefox runs, the unfinished
// file and the records go, and the earlier backup stays.
TEST(CommandLineEnds, AClosedOutputPipeEndsTheRunAsAStop) {
    enum class Reader { GoneBeforeTheFirstLine, HeadOfOneLine };
    for (const bool firefoxRuns : {true, false})
        for (const Reader reader : {Reader::GoneBeforeTheFirstLine, Reader::HeadOfOneLine}) {
            SCOPED_TRACE(std::string(firefoxRuns ? "Firefox runs, " : "") +
                         (reader == Reader::HeadOfOneLine ? "| head -1" : "reader gone"));
            kit::Sandbox sandbox;
            ASSERT_TRUE(sandbox.UnpackFixture());
            std::optional<kit::HeldLock> firefox;
            if (firefoxRuns)
                firefox.emplace(kit::ProfileLockFile(AProfile(sandbox)));
            const fs::path backup = sandbox.File("backups") / "F.cvn";
            kit::WriteFile(backup, "the earlier backup");
            const kit::FileTree before = kit::Snapshot(sandbox.root.path());
            const int nothing = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            Pipe output;
            std::vector<std::string> command{Program().string(), "backup", backup.string(),
                                             "--yes"};
            if (reader == Reader::HeadOfOneLine)
                command.insert(command.begin(), {"/bin/bash", "-c",
                                                 "set -o pipefail; \"$0\" \"$@\" 2>&1 | head -1"});
            else
                output.CloseReading();

            const pid_t pid = StartAsFromAShell(command, nothing, output.Writing());
            ASSERT_GT(pid, 0);
            output.CloseWriting();
            std::string shown;
            if (reader == Reader::HeadOfOneLine)
                ReadUntil(output.Reading(), shown);
            const int status = WaitFor(pid);
            ::close(nothing);

            ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
            EXPECT_EQ(WEXITSTATUS(status), 1) << shown;
            if (reader == Reader::HeadOfOneLine) {
                EXPECT_EQ(shown,
                          "Confirm: " + Utf8(texts::OverwriteQuestion(backup.u16string())) + "\n");
            }
            EXPECT_EQ(kit::Difference(before, kit::Snapshot(sandbox.root.path())), "");
        }
}

// Ctrl+C, SIGTERM or SIGHUP while the password is typed at a terminal,
// which does not show it: the terminal shows typing again, and the program
// ends as the signal asks.
TEST(CommandLineEnds, ASignalAtThePasswordPromptShowsTypingAgain) {
    kit::Sandbox sandbox;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(SignalName(signal));
        int terminal = -1, typing = -1;
        ASSERT_EQ(::openpty(&terminal, &typing, nullptr, nullptr, nullptr), 0);
        termios mode{};
        ASSERT_EQ(::tcgetattr(typing, &mode), 0);
        ASSERT_TRUE(mode.c_lflag & ECHO);
        const pid_t pid = StartAsFromAShell(
            {Program().string(), "backup", sandbox.File("b.cvn").string(), "--password-stdin"}, -1,
            -1, ::ttyname(typing));
        ASSERT_GT(pid, 0);
        // The prompt: typing is hidden.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (::tcgetattr(typing, &mode) == 0 && (mode.c_lflag & ECHO) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_FALSE(mode.c_lflag & ECHO);

        if (signal == SIGINT)
            ASSERT_EQ(::write(terminal, "\x03", 1), 1); // Ctrl+C typed
        else
            ::kill(pid, signal);
        const int status = WaitFor(pid);

        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), signal);
        ASSERT_EQ(::tcgetattr(typing, &mode), 0);
        EXPECT_TRUE(mode.c_lflag & ECHO);
        ::close(typing);
        ::close(terminal);
    }
}

// Ctrl+C, SIGTERM or a terminal that closed, during a run: it ends as a
// stop ("Stopped."), 7-Zip ended, the earlier backup kept and the profiles
// as they were, nothing left; then the program ends by the signal.
TEST(CommandLineEnds, ASignalDuringARunEndsItAsAStopThenTheProgram) {
    kit::Sandbox sandbox;
    ASSERT_TRUE(sandbox.UnpackFixture());
    const fs::path backup = sandbox.File("F.cvn");
    ASSERT_EQ(RunTool({u"backup", backup.u16string()}).exitCode, 0);
    // The profiles differ from the backup, which a restore cut short must not show.
    kit::WriteFile(sandbox.profiles / "since-the-backup.txt", "new");
    for (const char* verb : {"backup", "restore"})
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
            SCOPED_TRACE(std::string(verb) + ", " + SignalName(signal));
            const kit::FileTree before = kit::Snapshot(sandbox.root.path());
            const int nothing = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            Pipe output;
            const pid_t pid = StartAsFromAShell(
                {Program().string(), verb, backup.string(), "--yes"}, nothing, output.Writing());
            ASSERT_GT(pid, 0);
            output.CloseWriting();
            ::close(nothing);
            // 7-Zip's run over the profiles, or its extract into the staging folder.
            std::string shown;
            const std::string running =
                Utf8(std::string_view(verb) == "backup" ? texts::kBackingUp : texts::kTesting) +
                "\n0%\n";
            EXPECT_TRUE(ReadUntil(output.Reading(), shown, running)) << shown;
            ::kill(pid, signal);
            ReadUntil(output.Reading(), shown);
            const int status = WaitFor(pid);

            ASSERT_TRUE(WIFSIGNALED(status)) << shown;
            EXPECT_EQ(WTERMSIG(status), signal);
            EXPECT_NE(shown.find(Utf8(texts::kStopped) + "\n"), std::string::npos) << shown;
            EXPECT_EQ(kit::Difference(before, kit::Snapshot(sandbox.root.path())), "");
        }
}

// A line of standard input is the password only when its bytes are text:
// UTF-8 at any length of sequence, no broken, overlong or surrogate one,
// no NUL.
TEST(CommandLineInput, ALineIsTakenOnlyAsUtf8WithoutNul) {
    const struct {
        std::string bytes;
        std::u16string refusal;
    } cases[] = {
        {"pass word", u""},
        {"p\xc3\xa4ssw\xc3\xb6rd \xe6\x9d\xb1", u""},
        {"\xf0\x90\x82\x80\xf0\x9f\x98\x80", u""}, // U+10080 U+1F600: pairs ending in DC80
        {"\xef\xbf\xbd", u""},                     // U+FFFD typed
        {"\xff\xfe\xfd", texts::kInputNotUtf8},
        {"\x80\x81\x82", texts::kInputNotUtf8},
        {"abc\xc3", texts::kInputNotUtf8},          // cut short
        {"\xc0\xaf", texts::kInputNotUtf8},         // overlong "/"
        {"\xed\xa0\x80", texts::kInputNotUtf8},     // a surrogate
        {"\xf4\x90\x80\x80", texts::kInputNotUtf8}, // above U+10FFFF
        {std::string("pass\0word", 9), texts::kInputHoldsNul},
        {std::string("\0", 1), texts::kInputHoldsNul},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        const cli::InputLine line = cli::LineOf(c.bytes);
        EXPECT_EQ(line.refusal, c.refusal);
        if (c.refusal.empty()) {
            EXPECT_EQ(platform::EncodeUtf8(line.text), c.bytes);
        }
    }
}

// On a terminal a run's progress is one bar redrawn in place; in a log or a
// pipe, a line for each tenth.
TEST(CommandLineOutput, ABarOnATerminalPlainLinesElsewhere) {
    for (const bool terminal : {true, false}) {
        std::FILE* stream = std::tmpfile();
        ASSERT_NE(stream, nullptr);
        cli::ConsoleOutput output(stream, terminal);
        output.Line(u"Backuping Firefox profile...");
        for (int percent : {0, 3, 12, 12, 57, 100})
            output.Percent(percent);
        output.Percent(std::nullopt);
        output.Line(u"Done.");
        std::rewind(stream);
        std::string written(4096, '\0');
        written.resize(std::fread(written.data(), 1, written.size(), stream));
        std::fclose(stream);
        const std::string bar = "\r[" + std::string(22, '#') + std::string(18, ' ') + "] 57%";
        EXPECT_EQ(written, terminal ? "Backuping Firefox profile...\n\r[" + std::string(40, ' ') +
                                          "] 0%\r[#" + std::string(39, ' ') + "] 3%\r[####" +
                                          std::string(36, ' ') + "] 12%" + bar + "\r[" +
                                          std::string(40, '#') + "] 100%\nDone.\n"
                                    : "Backuping Firefox profile...\n0%\n12%\n57%\n100%\nDone.\n");
    }
}

} // namespace
