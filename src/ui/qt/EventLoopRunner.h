#pragma once
// Running 7-Zip and file work for the flows in the Qt window: QProcess, or
// a thread of the work's own, while a local event loop waits, so that the
// window keeps painting and answering meanwhile, and nothing spins. The
// flow's lock and the close guard keep other input out. The child dies with
// the program (ChildSetup).

#include "platform/Runner.h"
#include "platform/WorkThread.h"

class QProcess;

namespace ui::qt {

class EventLoopRunner : public platform::Runner {
public:
    platform::ChildOutcome RunChild(const platform::ChildProcess& child,
                                    const platform::OutputSink& onOutput) override;
    void RunWork(const std::function<void(platform::Work&)>& work,
                 const platform::PercentSink& onPercent) override;
    bool Busy() const override { return running_ != nullptr || working_ != nullptr; }
    // A child: its input closed, then SIGTERM, then SIGKILL after a short
    // grace. A work: asked to stop.
    void Stop() override;

private:
    QProcess* running_ = nullptr;
    platform::WorkThread* working_ = nullptr;
    bool stopped_ = false;
};

} // namespace ui::qt
