#pragma once
// The command line's runner: with no window to keep painting, it waits
// plainly, blocked until the child writes or ends, or until a file work
// has news.

#include "platform/Runner.h"
#include "platform/WorkThread.h"

#include <atomic>
#include <cstdint>

namespace cli {

class ConsoleRunner : public platform::Runner {
public:
    platform::ChildOutcome RunChild(const platform::ChildProcess& child,
                                    const platform::OutputSink& onOutput) override;
    void RunWork(const std::function<void(platform::Work&)>& work,
                 const platform::PercentSink& onPercent) override;
    bool Busy() const override { return runningChild_ != 0 || working_ != nullptr; }
    void Stop() override;

    // The run is over (a signal, an output nobody reads any more): what
    // runs is stopped, and each child or work that the flow would start
    // after it ends at once as stopped, so that the flow ends as after the
    // window's Stop. Safe in a signal handler and from any thread.
    void End();
    bool Ended() const { return ended_; }

private:
    std::atomic<std::intptr_t> runningChild_ = 0;
    std::atomic<bool> stopped_ = false;
    std::atomic<bool> ended_ = false;
    std::atomic<platform::WorkThread*> working_ = nullptr;
};

#ifdef _WIN32
// While it lives, Ctrl+C and Ctrl+Break at the console stop the run as the
// window's Stop does: 7-Zip ends, the unfinished file goes, an earlier one
// stays.
class StopOnInterrupt {
public:
    explicit StopOnInterrupt(ConsoleRunner& runner);
    ~StopOnInterrupt();
    StopOnInterrupt(const StopOnInterrupt&) = delete;
    StopOnInterrupt& operator=(const StopOnInterrupt&) = delete;
};
#else
// While it lives, SIGINT, SIGTERM and SIGHUP (Ctrl+C, a kill, a terminal
// that closed) end the run (ConsoleRunner::End): 7-Zip ends, the unfinished
// file goes and an earlier one stays, a restore is taken back. Its end
// then ends the program by the signal that came, as the signal asked. A
// signal that was ignored when it began stays ignored.
class EndOnSignals {
public:
    explicit EndOnSignals(ConsoleRunner& runner);
    ~EndOnSignals();
    EndOnSignals(const EndOnSignals&) = delete;
    EndOnSignals& operator=(const EndOnSignals&) = delete;
};
#endif

} // namespace cli
