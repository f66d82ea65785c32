#pragma once
// Running without an event loop to keep turning, as the command line and
// the tests do: a console program with a blocking wait, and file work on its
// own thread while the caller waits for its news.

#include "platform/Runner.h"
#include "platform/WorkThread.h"

#include <functional>

namespace platform {

// Runs the child: its input written and then closed, both output streams
// into `onOutput` as they come, and returns once it has ended. `started`
// gets its process id once it runs, before any of its output. Nothing of the
// child is left behind, whatever throws, and it dies with the program, as
// every child does. Linux forks and execs it (a name on PATH works too)
// with ChildSetup; Windows starts it through HiddenChild.
ChildOutcome RunChildPlainly(const ChildProcess& child, const OutputSink& onOutput,
                             const std::function<void(long processId)>& started = {});

// Ends a process at once (SIGKILL; TerminateProcess on Windows).
void EndChild(long processId);

// Runs `work` on `thread` and returns when it has ended, passing on what it
// threw; `onPercent` gets each new percentage on the calling thread.
void RunWorkPlainly(WorkThread& thread, const std::function<void(Work&)>& work,
                    const PercentSink& onPercent);

} // namespace platform
