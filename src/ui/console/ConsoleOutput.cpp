/*
 * Writes messages and progress to one stream, as a bar redrawn in place on a terminal and as
 * sparse lines elsewhere. The last percentage shown is kept between calls to drop repeats, and a
 * bar still open is closed before other text.
 */
#include "ui/console/ConsoleOutput.h"

#include "platform/Utf8.h"

#include <algorithm>
#include <string>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace ui::console {

namespace {

constexpr int kBarWidth = 40;
constexpr int kLineStep = 10; // percent between plain lines

} // namespace

bool ConsoleOutput::StandardErrorIsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return ::isatty(STDERR_FILENO) == 1;
#endif
}

void ConsoleOutput::Line(const std::u16string& text) {
    EndBar();
    const std::string bytes = platform::EncodeUtf8(text) + "\n";
    std::fwrite(bytes.data(), 1, bytes.size(), stream_);
    std::fflush(stream_);
}

void ConsoleOutput::Percent(std::optional<int> percent) {
    if (!percent) {
        EndBar();
        // Back to -1, so the next run shows its first percentage even if it equals the last one
        // here.
        lastPercent_ = -1;
        return;
    }
    const int shown = std::clamp(*percent, 0, 100);
    if (shown == lastPercent_)
        return;
    if (terminal_) {
        // Rounded down: 37 percent fills 14 of the 40 places.
        const int filled = shown * kBarWidth / 100;
        const std::string bar = "\r[" + std::string(filled, '#') +
                                std::string(kBarWidth - filled, ' ') + "] " +
                                std::to_string(shown) + "%";
        std::fwrite(bar.data(), 1, bar.size(), stream_);
        barDrawn_ = true;
    } else {
        // After a line for 34, 37 is skipped and 41 printed; skipped values leave lastPercent_
        // alone.
        if (lastPercent_ >= 0 && shown / kLineStep == lastPercent_ / kLineStep && shown != 100)
            return;
        std::fprintf(stream_, "%d%%\n", shown);
    }
    lastPercent_ = shown;
    std::fflush(stream_);
}

void ConsoleOutput::EndBar() {
    if (!barDrawn_)
        return;
    std::fputc('\n', stream_);
    barDrawn_ = false;
}

} // namespace ui::console
