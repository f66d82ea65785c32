#pragma once
// Running a console program hidden, as the archiver runs on Windows: its
// standard output and standard error go into one pipe, its standard input
// gets the given bytes and then its end, and the exit code is the verdict.

#include <optional>
#include <string>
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

struct ChildRun {
    bool started = false;
    unsigned long exitCode = 0; // valid when started
    std::string output;         // standard output and standard error, as written
};

// Starts the command line with CreateProcessW (no window, the program's own
// environment and current folder), writes `input` to the child's standard
// input and closes it, so that a child that asks for more reads the end
// instead of waiting forever, then reads the child's output until the child
// and everything it started have closed the pipe, and takes its exit code.
// The wait blocks; it does not poll. The input is written before any output
// is read, so it must fit the pipe's buffer: a password line does.
ChildRun RunHidden(const std::u16string& commandLine, const std::string& input);

} // namespace platform
