#pragma once
// The program started with arguments: a backup or a restore from the
// command line, through the same flows, checks and texts as the window's
// buttons, with no window and no display.

#include "cli/ConsoleStreams.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace cli {

// Where a run of the command line writes and what it reads: the program's
// own standard streams, or a test's.
struct Console {
    std::FILE* output = stdout; // help and version
    std::FILE* errors = stderr; // everything else
    bool errorsOnTerminal = false;
    // One line of standard input: --password-stdin's, --password's.
    std::function<InputLine()> readLine;
};

// The program's standard streams, the password typed unseen at a terminal.
Console StandardConsole();

// The program started without arguments where no window can open: says so,
// and how to use the command line instead; returns the exit code.
int TellNoDisplay(const Console& console = StandardConsole());

// `arguments` without the program's own name; returns the exit code.
int RunCommandLine(const std::vector<std::u16string>& arguments,
                   const Console& console = StandardConsole());

} // namespace cli
