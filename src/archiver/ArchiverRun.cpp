/*
 * Runs the 7-Zip child process and turns its end into an ArchiverOutcome. Both entry points go
 * through Run, which collects the child's output in the caller's string, passes it to a progress
 * parser when a sink is given, and reads a failure's cause from the collected text. RunArchiver
 * keeps only the end of that text, while ListArchive keeps the whole of it, because it parses the
 * listing from it afterwards as separate work.
 */
#include "archiver/ArchiverRun.h"

#include "archiver/InstallationCheck.h"
#include "archiver/ProgressParser.h"

#include <algorithm>

namespace archiver {

namespace {

// Enough of the output's end for 7-Zip's closing messages.
constexpr std::size_t kKeptOutput = 64 * 1024;

enum class Keep { Tail, Whole };

ArchiverOutcome Run(platform::Runner& runner, const std::u16string& appPath,
                    const ArchiverCommand& command, const ProgressSink& onProgress, Keep keep,
                    std::string& output) {
    platform::ChildProcess child{appPath + kArchiverName, ArgumentsOf(command), InputOf(command)};
    ProgressParser progress;
    const platform::ChildOutcome ended = runner.RunChild(child, [&](std::string_view bytes) {
        // A listing has no bar, and may be tens of megabytes long.
        if (onProgress)
            if (const auto percent = progress.Feed(bytes))
                onProgress(*percent);
        output.append(bytes);
        // Cutting to 64 KiB only once the text passes 128 KiB means that erase moves the kept
        // bytes at most once for every 64 KiB of new output, not at each chunk.
        if (keep == Keep::Tail && output.size() > 2 * kKeptOutput)
            output.erase(0, output.size() - kKeptOutput);
    });
    std::fill(child.input.begin(), child.input.end(), '\0');

    ArchiverOutcome outcome;
    outcome.started = ended.started;
    outcome.stopped = ended.stopped;
    outcome.exitedNormally = ended.exitedNormally;
    outcome.exitCode = ended.exitCode;
    // Only a run that came to its own end with a nonzero code is searched for a cause; one that
    // never started, was stopped or ended abnormally stays Unknown.
    if (outcome.started && !outcome.stopped && outcome.exitedNormally && outcome.exitCode != 0)
        outcome.cause = CauseOf(outcome.exitCode, output);
    return outcome;
}

} // namespace

ArchiverOutcome RunArchiver(platform::Runner& runner, const std::u16string& appPath,
                            const ArchiverCommand& command, const ProgressSink& onProgress) {
    std::string output;
    return Run(runner, appPath, command, onProgress, Keep::Tail, output);
}

ArchiveListed ListArchive(platform::Runner& runner, const std::u16string& appPath,
                          const std::u16string& archive,
                          const std::optional<std::u16string>& password) {
    std::string output;
    ArchiveListed listed;
    listed.outcome =
        Run(runner, appPath, ArchiverCommand::List(archive, password), {}, Keep::Whole, output);
    if (listed.outcome.started && !listed.outcome.stopped && listed.outcome.exitedNormally) {
        // A backup of many files gives a long listing: read on a thread of its own.
        try {
            runner.RunWork(
                [&](platform::Work& work) {
                    listed.listing = ParseListing(listed.outcome.exitCode, output);
                    // Swapping with an empty string gives the memory back, which clear() need not
                    // do. Without a listing the text stays, since CauseOf reads it below.
                    if (listed.listing)
                        std::string().swap(output);
                    work.ThrowIfStopped();
                },
                {});
        } catch (const platform::WorkStopped&) {
            // A stop during the parsing counts as a stopped run although the archiver itself ended
            // normally, and a listing already parsed is dropped.
            listed.outcome.stopped = true;
            listed.listing.reset();
            return listed;
        }
        // Run looks for no cause when the exit code is 0, so output that gives no listing is
        // searched here.
        if (!listed.listing && listed.outcome.cause == FailureCause::Unknown)
            listed.outcome.cause = CauseOf(listed.outcome.exitCode, output);
    }
    return listed;
}

} // namespace archiver
