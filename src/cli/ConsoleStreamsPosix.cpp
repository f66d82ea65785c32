/*
 * Writes text as UTF-8 and reads one line of standard input, unseen if it is typed at a terminal.
 * ReadUnshownLine saves the terminal's settings in shown, and a TypingHidden object then turns
 * echo off while the line is read. Its destructor, or ShowAndEnd when a signal comes first, puts
 * the settings back from that shared copy.
 */
#include "cli/ConsoleStreams.h"
#include "flows/Texts.h"
#include "platform/Utf8.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <termios.h>
#include <unistd.h>

namespace cli {

void FailWritesToClosedPipes() {
    std::signal(SIGPIPE, SIG_IGN);
}

bool WriteText(std::FILE* stream, const std::u16string& text) {
    const std::string bytes = platform::EncodeUtf8(text);
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
    // The flush comes first so that it runs even after a short write; an error on buffered bytes
    // may show only here.
    return std::fflush(stream) == 0 && written;
}

bool IsTerminal(std::FILE* stream) {
    return ::isatty(::fileno(stream)) == 1;
}

namespace {

// The terminal's settings to give back, read by the signal handler.
termios shown{};
std::atomic<bool> hidden{false};

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Shows typing again, then ends the program as the signal would have.
void ShowAndEnd(int signal) {
    if (hidden.load())
        ::tcsetattr(STDIN_FILENO, TCSANOW, &shown);
    // The signal is blocked while its handler runs, so the raise takes effect on return, by then
    // with the default action.
    std::signal(signal, SIG_DFL);
    ::raise(signal);
}

// While typing is hidden, a signal that ends the program shows it again
// first; signals that are ignored or handled elsewhere stay so.
class TypingHidden {
public:
    TypingHidden() {
        termios without = shown;
        without.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        struct sigaction action {};
        action.sa_handler = ShowAndEnd;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
            // Stays if the query fails, so that the destructor leaves that signal alone.
            before_[i].sa_handler = SIG_IGN;
            if (::sigaction(kEndingSignals[i], nullptr, &before_[i]) == 0 &&
                before_[i].sa_handler == SIG_DFL)
                ::sigaction(kEndingSignals[i], &action, nullptr);
        }
        // Set before echo goes off, so that a signal between the two steps still restores the
        // terminal.
        hidden = true;
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &without);
    }
    ~TypingHidden() {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &shown);
        hidden = false;
        for (std::size_t i = 0; i < std::size(kEndingSignals); ++i)
            if (before_[i].sa_handler == SIG_DFL)
                ::sigaction(kEndingSignals[i], &before_[i], nullptr);
        std::fputc('\n', stderr);
    }
    TypingHidden(const TypingHidden&) = delete;
    TypingHidden& operator=(const TypingHidden&) = delete;

private:
    struct sigaction before_[std::size(kEndingSignals)]{};
};

} // namespace

InputLine ReadUnshownLine() {
    std::string line;
    if (::isatty(STDIN_FILENO) == 1 && ::tcgetattr(STDIN_FILENO, &shown) == 0) {
        const TypingHidden typing;
        WriteText(stderr, flows::texts::kPasswordPrompt);
        std::getline(std::cin, line);
    } else {
        std::getline(std::cin, line);
    }
    // Input with CR LF line ends leaves the CR after getline, and it would count as part of the
    // password.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return LineOf(line);
}

} // namespace cli
