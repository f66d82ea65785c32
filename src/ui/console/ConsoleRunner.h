#pragma once
// The command line's runner: with no window to keep painting, it waits
// plainly, blocked until the child writes or ends, or until a file work
// has news.

#include "platform/Runner.h"
#include "platform/WorkThread.h"

#include <atomic>
#include <cstdint>

namespace ui::console {

class ConsoleRunner : public platform::Runner {
public:
    platform::ChildOutcome RunChild(const platform::ChildProcess& child,
                                    const platform::OutputSink& onOutput) override;
    void RunWork(const std::function<void(platform::Work&)>& work,
                 const platform::PercentSink& onPercent) override;
    bool Busy() const override { return runningChild_ != 0 || working_ != nullptr; }
    void Stop() override;

private:
    std::atomic<std::intptr_t> runningChild_ = 0;
    std::atomic<bool> stopped_ = false;
    std::atomic<platform::WorkThread*> working_ = nullptr;
};

#ifdef _WIN32
// While it lives, Ctrl+C and Ctrl+Break at the console stop the run as the
// window's Stop does: 7-Zip ends, the unfinished file goes, an earlier one
// stays. (On Linux the pending file's signal handlers see to that.)
class StopOnInterrupt {
public:
    explicit StopOnInterrupt(ConsoleRunner& runner);
    ~StopOnInterrupt();
    StopOnInterrupt(const StopOnInterrupt&) = delete;
    StopOnInterrupt& operator=(const StopOnInterrupt&) = delete;
};
#endif

} // namespace ui::console
