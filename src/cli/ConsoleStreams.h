#pragma once
// The program's own standard streams, as the command line uses them. Texts
// are UTF-16 inside the program; a Windows console takes them as they are
// (WriteConsoleW), a file or a pipe gets UTF-8 everywhere.

#include <cstdio>
#include <string>

namespace cli {

// From now on a pipe whose reader has gone fails a write, as a full disk
// does, instead of ending the program by SIGPIPE before it has cleaned up.
// Nothing to do on Windows, where a write to such a pipe just fails.
void FailWritesToClosedPipes();

// Writes the text to the stream (stdout, stderr or any other open file) and
// flushes it. False when it could not be written whole: a closed pipe, a
// full disk, a terminal that has gone. A stream the program was started
// without (Windows) is nobody's to read, and takes everything.
bool WriteText(std::FILE* stream, const std::u16string& text);
// Whether the stream is a terminal (a console on Windows).
bool IsTerminal(std::FILE* stream);

struct InputLine {
    std::u16string text;
    // Why the line cannot be taken as text (bytes that are not UTF-8, a
    // NUL): the message to give. Empty when it can.
    std::u16string refusal;
};
// One line of standard input, without its line end; typed at a terminal or
// a console, after a prompt on standard error, it is not shown. A signal that ends the program
// meanwhile (Ctrl+C, SIGTERM, SIGHUP; Ctrl+C or Ctrl+Break on Windows) first shows typing again.
InputLine ReadUnshownLine();
// The bytes of a line as its text, or the reason they are none.
InputLine LineOf(const std::string& bytes);

#ifdef _WIN32
// The Windows program is a window program, which starts with no console:
// started from one with arguments, it writes to its parent's console, and
// keeps any stream the parent redirected.
void UseParentConsole();
#endif

} // namespace cli
