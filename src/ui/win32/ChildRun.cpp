// Running the archiver for the flows: the launcher waits for the child and
// for window messages at once (MsgWaitForMultipleObjectsEx), so the window
// keeps painting and nothing spins while the child works. The caller's lock
// and the close guard keep every input out meanwhile.
#include "BackupForms.h"
#include "platform/windows/ChildProcess.h"

#include <utility>

ui::ChildOutcome TBackupForm::RunChild(const ui::ChildProcess& child,
                                       const std::function<void(std::string_view)>& onOutput) {
    ui::ChildOutcome outcome;
    const auto commandLine = platform::SplitLikeArchiverCommandLine(child.program, child.arguments);
    if (!commandLine)
        return outcome;
    platform::HiddenChild process;
    stopRequested_ = false;
    if (!process.Start(*commandLine, child.input))
        return outcome;
    outcome.started = true;

    struct Running {
        platform::HiddenChild*& slot;
        ~Running() { slot = nullptr; }
    } running{runningChild_ = &process};
    outcome.exitCode = static_cast<int>(process.Wait(onOutput, [this] { ProcessMessages(); }));
    outcome.stopped = std::exchange(stopRequested_, false);
    outcome.exitedNormally = !outcome.stopped; // ended by TerminateProcess
    return outcome;
}
