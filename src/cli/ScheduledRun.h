#pragma once
// What the timer or the task starts each day (scheduled-backup): a backup
// into a dated file of its own, with the password from the secret store,
// then the rotation and one line in the log. Nobody answers it: it never
// waits for a prompt, and it never writes over a file.

#include "cli/CommandLine.h"
#include "cli/ConsoleForm.h"

#include <functional>
#include <optional>
#include <string>

namespace cli {

// The Backup page's steps into `file`, with the password if any; how they ended.
using BackUpInto = std::function<RunEnd(const std::u16string& file,
                                        const std::optional<std::u16string>& password)>;

// The exit code; the form tells why a run ended before a backup began. An
// exception passes out once the run's line is logged.
ExitCode RunScheduledBackup(const Command& command, ConsoleForm& form, const BackUpInto& backUp);

} // namespace cli
