#pragma once
// Where the command line tells the user what happens: standard error. On a
// terminal a run's progress is a bar with its percentage, redrawn in place;
// elsewhere (a log, a pipe) it is plain lines, one for each tenth.

#include <cstdio>
#include <optional>
#include <string>

namespace ui::console {

class ConsoleOutput {
public:
    ConsoleOutput(std::FILE* stream, bool terminal) : stream_(stream), terminal_(terminal) {}
    // Whether standard error is a terminal.
    static bool StandardErrorIsTerminal();

    // One line of text; a bar being drawn ends first.
    void Line(const std::u16string& text);
    // A percentage shows it, nothing ends it.
    void Percent(std::optional<int> percent);

private:
    void EndBar();

    std::FILE* stream_;
    bool terminal_;
    bool barDrawn_ = false;
    int lastPercent_ = -1;
};

} // namespace ui::console
