#pragma once
// Running what takes time for the flows: a console program (7-Zip), or file
// work on a thread of its own. Each front end brings its own runner: a
// window waits in its event loop, so that it keeps painting and answering
// meanwhile, and a console waits plainly. What runs can be stopped from the
// front end (the stop question, a signal).

#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A program to run hidden: its standard input gets `input` and is then
// closed (at once when there is none, so that it never waits for a
// password nobody will type); standard output and standard error arrive
// together.
struct ChildProcess {
    std::u16string program; // full path
    std::vector<std::u16string> arguments;
    std::string input;
};

struct ChildOutcome {
    bool started = false;
    bool exitedNormally = false; // not killed by a signal
    int exitCode = -1;
    bool stopped = false; // ended by Stop()
};

using OutputSink = std::function<void(std::string_view)>;

// What file work that runs on a thread of its own is given. It touches no
// window: what it has to say goes through here.
class Work {
public:
    virtual ~Work() = default;
    // The front end asked to stop: the work ends soon, leaving things as
    // they were, by throwing WorkStopped.
    virtual bool StopRequested() const = 0;
    // Throws WorkStopped when a stop was asked for.
    void ThrowIfStopped() const;
    // How far the work is, 0 to 100, for the progress bar.
    virtual void SetPercent(int percent) = 0;
};

class WorkStopped : public std::exception {
public:
    const char* what() const noexcept override { return "stopped"; }
};

using PercentSink = std::function<void(int percent)>;

class Runner {
public:
    virtual ~Runner() = default;

    // Runs the child and returns when it has ended. `onOutput` gets its
    // output as it comes; nothing spins meanwhile.
    virtual ChildOutcome RunChild(const ChildProcess& child, const OutputSink& onOutput) = 0;

    // Runs `work` on a thread of its own and returns when it has ended,
    // passing on what it threw (WorkStopped after a stop). `onPercent` gets
    // its progress on the caller's thread.
    virtual void RunWork(const std::function<void(Work&)>& work, const PercentSink& onPercent) = 0;

    // Whether a child or a work is running, and ending it: a child's outcome
    // then says stopped, a work is asked to stop. Stop() does nothing when
    // nothing runs.
    virtual bool Busy() const = 0;
    virtual void Stop() = 0;
};

} // namespace platform
