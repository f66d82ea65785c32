// The command line as a user or a script meets the real program, started
// as a child with the real 7-Zip in a home of the test's own: its streams
// (an output that cannot be written, a reader that goes away), signals
// during a run and at the password's prompt on a terminal, and a start
// without a display.

#include "ChildRun.h"
#include "CommandLineKit.h"
#include "FileTree.h"
#include "HeldLock.h"
#include "Sandbox.h"
#include "flows/Texts.h"
#include "platform/Utf8.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>
#include <pty.h>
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
using kit::AProfile;
using kit::Program;
using kit::Utf8;

namespace {

struct ProgramResult {
    int exitCode = -1;
    std::string output; // standard output and standard error together
};

ProgramResult RunTool(const std::vector<std::u16string>& arguments, const std::string& input = {}) {
    const kit::ProgramRun run = kit::RunProgram(Program(), arguments, input);
    EXPECT_TRUE(run.started && run.exitedNormally) << run.output;
    return {run.exitCode, run.output};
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
// which does not show it but a prompt: the terminal shows typing again, and
// the program ends as the signal asks.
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
        std::string shown;
        EXPECT_TRUE(ReadUntil(terminal, shown, Utf8(texts::kPasswordPrompt))) << shown;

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

// Started without arguments where no window can open, the program says so
// and how to use it without one, with the usage error's exit code.
TEST(CommandLineEnds, WithoutADisplayTheProgramTellsOfTheCommandLine) {
    kit::Sandbox sandbox;
    const kit::ProgramRun run =
        kit::RunProgram("/usr/bin/env", {u"-u", u"DISPLAY", u"-u", u"WAYLAND_DISPLAY", u"-u",
                                         u"QT_QPA_PLATFORM", Program().u16string()});
    ASSERT_TRUE(run.started && run.exitedNormally) << run.output;
    EXPECT_EQ(run.exitCode, 2) << run.output;
    EXPECT_EQ(run.output, Utf8(texts::kNoDisplay) + "\n");
}

} // namespace
