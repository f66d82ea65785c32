/*
 * Writes program text to C streams as UTF-8 and reads one line from standard input, with terminal
 * echo off during the read.
 */
#include "platform/Utf8.h"
#include "ui/console/ConsoleStreams.h"

#include <iostream>
#include <termios.h>
#include <unistd.h>

namespace ui::console {

void WriteText(std::FILE* stream, const std::u16string& text) {
    const std::string bytes = platform::EncodeUtf8(text);
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
    std::fflush(stream);
}

bool IsTerminal(std::FILE* stream) {
    return ::isatty(::fileno(stream)) == 1;
}

std::u16string ReadUnshownLine() {
    std::string line;
    termios shown{};
    const bool terminal = ::isatty(STDIN_FILENO) == 1 && ::tcgetattr(STDIN_FILENO, &shown) == 0;
    if (terminal) {
        termios hidden = shown;
        // Only ECHO is cleared; the untouched copy in shown restores the terminal afterwards.
        hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &hidden);
    }
    std::getline(std::cin, line);
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &shown);
        // The typed Enter was not echoed either; stderr keeps this line break out of stdout.
        std::fputc('\n', stderr);
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return platform::DecodeUtf8(line);
}

} // namespace ui::console
