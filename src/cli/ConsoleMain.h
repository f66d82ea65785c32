#pragma once
// The program started with arguments: a backup or a restore from the
// command line, through the same flows, checks and texts as the window's
// buttons, with no window and no display.

#include <string>
#include <vector>

namespace cli {

// `arguments` without the program's own name; returns the exit code.
int RunCommandLine(const std::vector<std::u16string>& arguments);

} // namespace cli
