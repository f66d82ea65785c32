/*
 * Runs one child process or one piece of work while the calling thread goes on handling window
 * messages. RunChild and RunWork publish a pointer to their local process or thread for the length
 * of the wait, so that Stop, called from a message handler in between, can end or ask whichever is
 * set.
 */
#include "MessageLoopRunner.h"

#include "platform/windows/ChildProcess.h"

#include <utility>
#include <windows.h>

namespace ui::win32 {

void MessageLoopRunner::Stop() {
    if (working_)
        working_->RequestStop();
    if (!running_)
        return;
    // Set before Terminate: RunChild reads the flag once Wait returns and reports a stop instead
    // of a normal exit.
    stopped_ = true;
    running_->Terminate();
}

platform::ChildOutcome MessageLoopRunner::RunChild(const platform::ChildProcess& child,
                                                   const platform::OutputSink& onOutput) {
    platform::ChildOutcome outcome;
    const auto commandLine = platform::SplitLikeArchiverCommandLine(child.program, child.arguments);
    if (!commandLine)
        return outcome;
    platform::HiddenChild process;
    stopped_ = false;
    if (!process.Start(*commandLine, child.input))
        return outcome;
    outcome.started = true;

    struct Running {
        // The destructor clears running_ on the way out, also on an exception, before `process`
        // itself is destroyed.
        platform::HiddenChild*& slot;
        ~Running() { slot = nullptr; }
    } running{running_ = &process};
    outcome.exitCode = static_cast<int>(process.Wait(onOutput, processMessages_));
    outcome.stopped = std::exchange(stopped_, false);
    outcome.exitedNormally = !outcome.stopped; // ended by TerminateProcess
    return outcome;
}

void MessageLoopRunner::RunWork(const std::function<void(platform::Work&)>& work,
                                const platform::PercentSink& onPercent) {
    const HANDLE news = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    struct Closed {
        HANDLE event;
        ~Closed() { CloseHandle(event); }
    } closed{news};
    platform::WorkThread thread;
    thread.Start(work, [news] { SetEvent(news); });
    working_ = &thread;
    for (bool done = false; !done;) {
        const DWORD woken =
            MsgWaitForMultipleObjectsEx(1, &news, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        // With one handle in the wait, index 1 means window messages and index 0 the event.
        if (woken == WAIT_OBJECT_0 + 1) {
            processMessages_();
            continue;
        }
        if (const auto percent = thread.TakePercent(); percent && onPercent)
            onPercent(*percent);
        done = thread.Done();
    }
    working_ = nullptr;
    thread.Finish();
}

} // namespace ui::win32
