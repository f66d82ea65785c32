#pragma once
// Running a real program for a test, the way the command line runs the
// archiver (platform::RunChildPlainly): both output streams into one pipe,
// the input written and then closed, a blocking wait.

#include "platform/Runner.h"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

// Gets the child's process id once it runs, before any of its output.
using WhileChildRuns = std::function<void(long processId)>;

// The form's run: `onOutput` gets the output as it comes. Nothing of the child is left behind,
// whatever throws.
platform::ChildOutcome RunChild(const platform::ChildProcess& child,
                                const platform::OutputSink& onOutput,
                                const WhileChildRuns& whileRunning = {});

// Ends a process at once (SIGKILL; TerminateProcess on Windows).
void EndProcess(long processId);

struct ProgramRun {
    bool started = false;
    bool exitedNormally = false;
    int exitCode = -1;
    std::string output; // standard output and standard error together
};

// A program by its full path (on Linux also a name on PATH, such as "tar").
ProgramRun RunProgram(const std::filesystem::path& program,
                      const std::vector<std::u16string>& arguments, const std::string& input = {});

} // namespace kit
