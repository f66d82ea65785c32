/*
 * Passes a test's child processes on to the platform layer, and gathers a whole run into one
 * ProgramRun for callers that need only the result.
 */
#include "ChildRun.h"

#include "platform/Paths.h"
#include "platform/PlainRun.h"

namespace kit {

platform::ChildOutcome RunChild(const platform::ChildProcess& child,
                                const platform::OutputSink& onOutput,
                                const WhileChildRuns& whileRunning) {
    return platform::RunChildPlainly(child, onOutput, whileRunning);
}

void EndProcess(long processId) {
    platform::EndChild(processId);
}

ProgramRun RunProgram(const std::filesystem::path& program,
                      const std::vector<std::u16string>& arguments, const std::string& input) {
    ProgramRun run;
    // The sink appends to the local `run` by reference, which holds because RunChild returns only
    // after the child's output has ended. The outcome's fields are copied afterwards and leave
    // that output untouched.
    const platform::ChildOutcome outcome =
        RunChild({program.u16string(), arguments, input},
                 [&run](std::string_view output) { run.output.append(output); });
    run.started = outcome.started;
    run.exitedNormally = outcome.exitedNormally;
    run.exitCode = outcome.exitCode;
    return run;
}

} // namespace kit
