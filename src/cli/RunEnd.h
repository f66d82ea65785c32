#pragma once
// How a backup or a restore from the command line ended, and what that
// makes of the program's exit code and of the daily backup's log line: the
// one place that decides both. Today the console's form learns the end from
// what the flow showed; a flow that returns its outcome gives it directly.

#include <string>

namespace cli {

// The program's exit codes.
enum ExitCode : int { kDone = 0, kFailed = 1, kUsage = 2, kRefused = 3 };

struct RunEnd {
    enum class Kind {
        Done,
        Failed,   // an error on the way
        Refused,  // a check refused the run before it began
        Declined, // a question was not answered Yes
        Stopped,  // a stop, a signal or an output nobody reads
    };
    Kind kind = Kind::Failed;
    // Why, as the last box told it; empty when none was shown.
    std::u16string reason;
};

struct Ending {
    ExitCode exitCode;
    // The log's words for the end: "done" or "failed: " and why, on one line.
    std::string logWords;
};

Ending EndingOf(const RunEnd& end);

} // namespace cli
