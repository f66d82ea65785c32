#pragma once
// Where the command line tells the user what happens: standard error. On a
// terminal a run's progress is a bar with its percentage, redrawn in place;
// elsewhere (a log, a pipe) it is plain lines, one for each tenth. Once a
// write fails (the pipe's reader gone, a full disk, the terminal closed),
// nobody learns how the run goes on: the run ends as a stop ends it, and
// the program's exit code says it failed.

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

namespace cli {

class ConsoleOutput {
public:
    ConsoleOutput(std::FILE* stream, bool terminal) : stream_(stream), terminal_(terminal) {}
    // Whether standard error is a terminal.
    static bool StandardErrorIsTerminal();

    // One line of text; a bar being drawn ends first.
    void Line(const std::u16string& text);
    // A percentage shows it, nothing ends it.
    void Percent(std::optional<int> percent);

    // Called once, at the first write that fails.
    void WhenWriteFails(std::function<void()> failed) { whenFailed_ = std::move(failed); }
    bool WriteFailed() const { return failed_; }

private:
    void EndBar();
    void Write(const std::u16string& text);

    std::FILE* stream_;
    bool terminal_;
    bool barDrawn_ = false;
    int lastPercent_ = -1;
    bool failed_ = false;
    std::function<void()> whenFailed_;
};

} // namespace cli
