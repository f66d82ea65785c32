/*
 * Runs a child process to its end, passing its output to a sink, and can end a process by its id.
 * A command line that cannot be built or a failed start returns the outcome with its defaults.
 */
#include "platform/PlainRun.h"

#include "platform/windows/ChildProcess.h"

#include <windows.h>

namespace platform {

ChildOutcome RunChildPlainly(const ChildProcess& child, const OutputSink& onOutput,
                             const std::function<void(long processId)>& started) {
    ChildOutcome outcome;
    const auto line = SplitLikeArchiverCommandLine(child.program, child.arguments);
    if (!line)
        return outcome;
    // The window's launcher, with a plain wait: no messages to handle.
    HiddenChild process;
    if (!process.Start(*line, child.input))
        return outcome;
    outcome.started = true;
    // Called before the wait, which lasts as long as the run, so that the receiver has the id for
    // EndChild in time.
    if (started)
        started(static_cast<long>(process.ProcessId()));
    outcome.exitCode = static_cast<int>(process.Wait(onOutput));
    outcome.exitedNormally = true;
    return outcome;
}

void EndChild(long processId) {
    // Null when the process cannot be opened, for example because it is gone; then nothing is
    // done.
    const HANDLE process = ::OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(processId));
    if (process) {
        ::TerminateProcess(process, 1);
        ::CloseHandle(process);
    }
}

} // namespace platform
