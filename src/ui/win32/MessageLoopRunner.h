#pragma once
// Running 7-Zip and file work for the flows in the Win32 window: the wait is
// for the child (or the work's news) and for window messages at once
// (MsgWaitForMultipleObjectsEx), so that the window keeps painting and
// answering meanwhile, and nothing spins. The flow's lock and the close
// guard keep other input out.

#include "platform/Runner.h"
#include "platform/WorkThread.h"

#include <functional>

namespace platform {
class HiddenChild;
}

namespace ui::win32 {

class MessageLoopRunner : public platform::Runner {
public:
    // `processMessages` handles the window messages that wake the wait.
    explicit MessageLoopRunner(std::function<void()> processMessages)
        : processMessages_(std::move(processMessages)) {}

    platform::ChildOutcome RunChild(const platform::ChildProcess& child,
                                    const platform::OutputSink& onOutput) override;
    void RunWork(const std::function<void(platform::Work&)>& work,
                 const platform::PercentSink& onPercent) override;
    bool Busy() const override { return running_ != nullptr || working_ != nullptr; }
    // A child: TerminateProcess. A work: asked to stop.
    void Stop() override;

private:
    std::function<void()> processMessages_;
    platform::HiddenChild* running_ = nullptr;
    platform::WorkThread* working_ = nullptr;
    bool stopped_ = false;
};

} // namespace ui::win32
