#pragma once
// Running a console program hidden, as the archiver runs on Windows: its
// standard output and standard error go into one pipe, its standard input
// gets the given bytes and then its end, and the exit code is the verdict.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The full command line for a program that splits its command line as
// 7-Zip does (blanks separate outside double quotes, a double quote groups
// and is dropped, no escapes): the program's path in double quotes, then
// each argument after one blank, in double quotes when it is empty or holds
// a blank. Such splitting cannot carry a double quote inside an argument:
// then there is no command line (nullopt), rather than one in which the
// rest of that argument would act as further arguments.
std::optional<std::u16string>
SplitLikeArchiverCommandLine(const std::u16string& program,
                             const std::vector<std::u16string>& arguments);

// One child process, started with CreateProcessW (no window, the program's
// own environment and current folder). A thread of its own reads the
// output, so that the caller's thread can wait for the child and for its
// window messages at once. The child runs in a job object of its own that
// kills on close, so that it and whatever it starts end with the program,
// however the program ends (TerminateProcess, the task manager); it
// inherits the run's locks (ChildrenHold.h).
class HiddenChild {
public:
    HiddenChild();
    // A child still running is ended; nothing of it is left behind.
    ~HiddenChild();
    HiddenChild(const HiddenChild&) = delete;
    HiddenChild& operator=(const HiddenChild&) = delete;

    // Starts the command line, writes `input` to its standard input and
    // closes it, so that a child that asks for more reads the end instead of
    // waiting forever. False when the program could not be started.
    bool Start(const std::u16string& commandLine, const std::string& input);

    unsigned long ProcessId() const { return processId_; }

    // Returns the exit code once the child has ended and its output has been
    // read to the end (the child and everything it started closed the pipe).
    // `onOutput` gets the output as it comes, on the calling thread. With
    // `onMessages`, the wait also wakes for every window message that
    // arrives for the calling thread and calls it to handle them
    // (MsgWaitForMultipleObjectsEx), so a window keeps painting; without,
    // the thread just sleeps. Nothing spins either way.
    unsigned long Wait(const std::function<void(std::string_view)>& onOutput,
                       const std::function<void()>& onMessages = {});

    // Ends the child at once (TerminateProcess); Wait then returns.
    void Terminate();

private:
    struct Shared;
    Shared* shared_ = nullptr; // the output handed over by the reader
    void* process_ = nullptr;
    void* reader_ = nullptr; // the reader thread
    void* job_ = nullptr;
    unsigned long processId_ = 0;
};

} // namespace platform
