#pragma once
// Running the archiver once and telling what happened: whether it started,
// how it ended, whether it was stopped, and why it failed when 7-Zip's own
// messages say so. It shows nothing: the flows decide what the user is told.

#include "archiver/ArchiveListing.h"
#include "archiver/ArchiverCommand.h"
#include "platform/Runner.h"

#include <functional>
#include <optional>
#include <string>

namespace archiver {

struct ArchiverOutcome {
    bool started = false;
    bool stopped = false; // ended by the runner's Stop()
    bool exitedNormally = false;
    int exitCode = -1;
    FailureCause cause = FailureCause::Unknown; // of a run that failed

    bool Succeeded() const { return started && !stopped && exitedNormally && exitCode == 0; }
};

// Gets each new percentage that the archiver reports.
using ProgressSink = std::function<void(int percent)>;

// Runs the archiver in the program folder.
ArchiverOutcome RunArchiver(platform::Runner& runner, const std::u16string& appPath,
                            const ArchiverCommand& command, const ProgressSink& onProgress = {});

struct ArchiveListed {
    ArchiverOutcome outcome;
    std::optional<ArchiveListing> listing; // after a listing that succeeded
};

// The backup's listing, headers only; it is read as file work (Runner::RunWork).
ArchiveListed ListArchive(platform::Runner& runner, const std::u16string& appPath,
                          const std::u16string& archive,
                          const std::optional<std::u16string>& password);

} // namespace archiver
