#pragma once
// The program's own standard streams, as the command line uses them. Texts
// are UTF-16 inside the program; a Windows console takes them as they are
// (WriteConsoleW), a file or a pipe gets UTF-8 everywhere.

#include <cstdio>
#include <string>

namespace ui::console {

// Writes the text to the stream (stdout, stderr or any other open file) and
// flushes it.
void WriteText(std::FILE* stream, const std::u16string& text);
// Whether the stream is a terminal (a console on Windows).
bool IsTerminal(std::FILE* stream);
// One line of standard input, without its line end; typed at a terminal or
// a console, it is not shown.
std::u16string ReadUnshownLine();

#ifdef _WIN32
// The Windows program is a window program, which starts with no console:
// started from one with arguments, it writes to its parent's console, and
// keeps any stream the parent redirected.
void UseParentConsole();
#endif

} // namespace ui::console
