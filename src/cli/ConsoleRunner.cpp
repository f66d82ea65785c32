/*
 * Runs child processes and file work in blocking calls that another thread or a signal handler can
 * cut short. RunChild and RunWork publish what is running in atomics, where Stop finds its target.
 * Stop ends only what runs now; End also sets ended_, which is not cleared again, so that a later
 * RunChild returns as stopped and a later RunWork throws. Console events lead to Stop on Windows,
 * ending signals to End elsewhere.
 */
#include "cli/ConsoleRunner.h"

#include "platform/PendingFile.h"
#include "platform/PlainRun.h"
#include "platform/ScopeExit.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <iterator>
#endif

namespace cli {

namespace {

// The work's own stop, or the run's end.
class EndingWork : public platform::Work {
public:
    EndingWork(platform::Work& work, const std::atomic<bool>& ended) : work_(work), ended_(ended) {}
    bool StopRequested() const override { return ended_ || work_.StopRequested(); }
    void SetPercent(int percent) override { work_.SetPercent(percent); }

private:
    platform::Work& work_;
    const std::atomic<bool>& ended_;
};

} // namespace

platform::ChildOutcome ConsoleRunner::RunChild(const platform::ChildProcess& child,
                                               const platform::OutputSink& onOutput) {
    if (ended_) {
        platform::ChildOutcome outcome;
        outcome.stopped = true;
        return outcome;
    }
    // Cleared before the start, so that a Stop meant for an earlier child does not mark this one.
    stopped_ = false;
    platform::ChildOutcome outcome =
        platform::RunChildPlainly(child, onOutput, [this](long processId) {
            runningChild_ = processId;
            // A terminating signal to the program ends the child as well.
            platform::SetChildToEndOnTermination(processId);
            // End may have run before the id was stored, found 0 and ended nothing. It sets ended_
            // before it reads the id, and here the id is stored before ended_ is read, so one side
            // sees the other.
            if (ended_) // ended while it started
                End();
        });
    runningChild_ = 0;
    platform::SetChildToEndOnTermination(0);
    outcome.stopped = stopped_.exchange(false) || ended_;
    return outcome;
}

void ConsoleRunner::RunWork(const std::function<void(platform::Work&)>& work,
                            const platform::PercentSink& onPercent) {
    if (ended_)
        throw platform::WorkStopped();
    platform::WorkThread thread;
    working_ = &thread;
    // Declared after the thread, so it runs first, also when the work throws: working_ is null
    // before the thread is destroyed.
    const platform::ScopeExit notWorking([this] { working_ = nullptr; });
    platform::RunWorkPlainly(
        thread,
        [&](platform::Work& own) {
            // End does not touch the thread object; the work learns of it when it next asks
            // StopRequested.
            EndingWork ending(own, ended_);
            work(ending);
        },
        onPercent);
}

void ConsoleRunner::Stop() {
    if (platform::WorkThread* work = working_)
        work->RequestStop();
    if (const std::intptr_t child = runningChild_; child > 0) {
        stopped_ = true;
        platform::EndChild(static_cast<long>(child));
    }
}

void ConsoleRunner::End() {
    ended_ = true;
    if (const std::intptr_t child = runningChild_; child > 0) {
        stopped_ = true;
        platform::EndChild(static_cast<long>(child));
    }
}

#ifdef _WIN32
namespace {

std::atomic<ConsoleRunner*> interrupted{nullptr};

// On a thread of its own, which the system starts for the event.
BOOL WINAPI OnControlEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE;
    // Between steps, the system's own handler ends the program, as a kill
    // would; what that leaves is settled at the next start.
    ConsoleRunner* runner = interrupted.load();
    if (!runner || !runner->Busy())
        return FALSE;
    runner->Stop();
    return TRUE;
}

} // namespace

StopOnInterrupt::StopOnInterrupt(ConsoleRunner& runner) {
    interrupted = &runner;
    ::SetConsoleCtrlHandler(OnControlEvent, TRUE);
}

StopOnInterrupt::~StopOnInterrupt() {
    ::SetConsoleCtrlHandler(OnControlEvent, FALSE);
    interrupted = nullptr;
}
#else
namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};
std::atomic<ConsoleRunner*> ending{nullptr};
std::atomic<int> received{0}; // the first signal that came
bool taken[std::size(kEndingSignals)] = {};

void OnEndingSignal(int signal) {
    int none = 0;
    // Succeeds only while received is 0: a SIGTERM after a SIGINT leaves SIGINT as the one to
    // raise at the end.
    received.compare_exchange_strong(none, signal);
    if (ConsoleRunner* runner = ending.load())
        runner->End();
}

} // namespace

EndOnSignals::EndOnSignals(ConsoleRunner& runner) {
    ending = &runner;
    struct sigaction action {};
    action.sa_handler = OnEndingSignal;
    action.sa_flags = SA_RESTART; // the run goes on to its end as after a stop
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
        struct sigaction before {};
        // True only if the default action was in place and got replaced, so that the destructor
        // resets no other signal.
        taken[i] = ::sigaction(kEndingSignals[i], nullptr, &before) == 0 &&
                   before.sa_handler == SIG_DFL &&
                   ::sigaction(kEndingSignals[i], &action, nullptr) == 0;
    }
}

EndOnSignals::~EndOnSignals() {
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i)
        if (taken[i])
            std::signal(kEndingSignals[i], SIG_DFL);
    ending = nullptr;
    // Raised after the default action is back, so that the signal ends the program instead of
    // calling OnEndingSignal again.
    if (const int signal = received.load())
        ::raise(signal);
}
#endif

} // namespace cli
