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

} // namespace ui::console
