// Nothing the program starts outlives it: each way of starting a child (the
// command line's plain run, the Qt window's QProcess) gives a child that is
// killed with the program however the program dies, and that holds the
// run's locks until then. The children here write nothing, so that no broken
// pipe ends them instead; the program dies by SIGKILL, which runs no code.
#include "TempFolder.h"
#include "platform/ChildrenHold.h"
#include "platform/FileOps.h"
#include "platform/PlainRun.h"
#include "platform/linux/ChildSetup.h"
#include "ui/qt/EventLoopRunner.h"

#include <QCoreApplication>
#include <chrono>
#include <csignal>
#include <sched.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// The orphans of the programs the tests kill come to the test, which reaps them.
class ChildrenEnd : public testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0); }
};

// Ended: reaped, or a zombie nobody has reaped yet.
bool Ended(pid_t pid) {
    ::waitpid(pid, nullptr, WNOHANG);
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line))
        return true;
    const std::size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() &&
           (line[close + 2] == 'Z' || line[close + 2] == 'X');
}

using RunChild = std::function<void(const platform::ChildProcess&, const platform::OutputSink&)>;

void RunPlainly(const platform::ChildProcess& child, const platform::OutputSink& onOutput) {
    platform::RunChildPlainly(child, onOutput);
}

void RunInEventLoop(const platform::ChildProcess& child, const platform::OutputSink& onOutput) {
    int argc = 1;
    char name[] = "program";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    ui::qt::EventLoopRunner runner;
    runner.RunChild(child, onOutput);
}

TEST_F(ChildrenEnd, AChildHoldsTheRunsLocksAndDiesWithTheProgram) {
    const struct {
        const char* name;
        RunChild run;
    } runners[] = {{"the plain run", RunPlainly}, {"the window's event loop", RunInEventLoop}};
    kit::TempFolder folder{"corvane-children"};
    const fs::path lock = folder.path() / "lock";
    for (const auto& runner : runners) {
        SCOPED_TRACE(runner.name);
        int told[2];
        ASSERT_EQ(::pipe(told), 0);
        const pid_t program = ::fork();
        ASSERT_GE(program, 0);
        if (program == 0) {
            ::close(told[0]);
            std::optional<platform::FileHold> hold = platform::FileHold::TryTake(lock);
            if (!hold)
                ::_exit(2);
            hold->ShareWithChildren();
            // The child says its process id, then waits silently.
            runner.run({u"/bin/sh", {u"-c", u"echo $$; exec sleep 600"}, {}},
                       [&](std::string_view output) {
                           const pid_t child = std::stoi(std::string(output));
                           // From now on only the child holds the lock.
                           hold->Release();
                           static_cast<void>(::write(told[1], &child, sizeof child));
                       });
            ::_exit(3);
        }
        ::close(told[1]);
        pid_t child = 0;
        ASSERT_EQ(::read(told[0], &child, sizeof child), ssize_t(sizeof child));
        ::close(told[0]);
        EXPECT_FALSE(platform::FileHold::TryTake(lock)) << "the child does not hold the lock";

        ::kill(program, SIGKILL);
        const auto killed = Clock::now();
        ::waitpid(program, nullptr, 0);
        bool ended = Ended(child);
        while (!ended && Clock::now() < killed + 1s) {
            std::this_thread::sleep_for(1ms);
            ended = Ended(child);
        }
        EXPECT_TRUE(ended) << "the child still runs a second after the program was killed";
        if (!ended) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
        std::cout << runner.name << ": the child ended "
                  << std::chrono::duration<double, std::milli>(Clock::now() - killed).count()
                  << " ms after the program was killed\n";
        EXPECT_TRUE(platform::FileHold::TryTake(lock)) << "the lock stayed held";
    }
}

// The program died before its child set itself to die with it: no signal
// would come any more, so the child ends before it runs anything.
TEST_F(ChildrenEnd, AChildWhoseProgramDiedBeforeItsSetUpEndsAtOnce) {
    int told[2], programGone[2];
    ASSERT_EQ(::pipe(told), 0);
    ASSERT_EQ(::pipe(programGone), 0);
    const pid_t program = ::fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        const platform::ChildSetup setup;
        const pid_t child = ::fork();
        if (child == 0) {
            const pid_t parent = ::getppid();
            ::close(programGone[1]);
            char end;
            static_cast<void>(::read(programGone[0], &end, 1)); // the program's end
            setup.ApplyInChild();
            // The program's files close before its children are handed on: wait
            // for the hand-over, which is when the kernel sends the death signal.
            while (::getppid() == parent)
                ::sched_yield();
            ::_exit(0);
        }
        static_cast<void>(::write(told[1], &child, sizeof child));
        ::_exit(0);
    }
    ::close(told[1]);
    ::close(programGone[0]);
    ::close(programGone[1]);
    pid_t child = 0;
    ASSERT_EQ(::read(told[0], &child, sizeof child), ssize_t(sizeof child));
    ::close(told[0]);
    ::waitpid(program, nullptr, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
}

} // namespace
