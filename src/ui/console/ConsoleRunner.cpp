#include "ui/console/ConsoleRunner.h"

#include "operations/ScopeExit.h"
#include "platform/PendingFile.h"
#include "platform/PlainRun.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace ui::console {

platform::ChildOutcome ConsoleRunner::RunChild(const platform::ChildProcess& child,
                                               const platform::OutputSink& onOutput) {
    stopped_ = false;
    platform::ChildOutcome outcome =
        platform::RunChildPlainly(child, onOutput, [this](long processId) {
            runningChild_ = processId;
            // A terminating signal to the program ends the child as well.
            platform::SetChildToEndOnTermination(processId);
        });
    runningChild_ = 0;
    platform::SetChildToEndOnTermination(0);
    outcome.stopped = stopped_.exchange(false);
    return outcome;
}

void ConsoleRunner::RunWork(const std::function<void(platform::Work&)>& work,
                            const platform::PercentSink& onPercent) {
    platform::WorkThread thread;
    working_ = &thread;
    const operations::ScopeExit notWorking([this] { working_ = nullptr; });
    platform::RunWorkPlainly(thread, work, onPercent);
}

void ConsoleRunner::Stop() {
    if (platform::WorkThread* work = working_)
        work->RequestStop();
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
#endif

} // namespace ui::console
