/*
 * Shows messages and progress on one stream; every text passes through Write, which falls silent
 * after its first failure, while lastPercent_ and barDrawn_ carry what was last shown from call to
 * call.
 */
#include "cli/ConsoleOutput.h"

#include "cli/ConsoleStreams.h"

#include <algorithm>
#include <string>

namespace cli {

namespace {

constexpr int kBarWidth = 40;
constexpr int kLineStep = 10; // percent between plain lines

std::u16string Number(int value) {
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

} // namespace

bool ConsoleOutput::StandardErrorIsTerminal() {
    return IsTerminal(stderr);
}

void ConsoleOutput::Line(const std::u16string& text) {
    EndBar();
    Write(text + u"\n");
}

void ConsoleOutput::Percent(std::optional<int> percent) {
    if (!percent) {
        EndBar();
        lastPercent_ = -1;
        return;
    }
    const int shown = std::clamp(*percent, 0, 100);
    if (shown == lastPercent_)
        return;
    if (terminal_) {
        // 37 percent gives 37 * 40 / 100 = 14 marks and 26 blanks.
        const int filled = shown * kBarWidth / 100;
        Write(u"\r[" + std::u16string(filled, u'#') + std::u16string(kBarWidth - filled, u' ') +
              u"] " + Number(shown) + u"%");
        barDrawn_ = true;
    } else {
        // After 12 was printed, 19 is skipped and 20 is printed.
        if (lastPercent_ >= 0 && shown / kLineStep == lastPercent_ / kLineStep && shown != 100)
            return;
        Write(Number(shown) + u"%\n");
    }
    lastPercent_ = shown;
}

void ConsoleOutput::EndBar() {
    if (!barDrawn_)
        return;
    Write(u"\n");
    barDrawn_ = false;
}

void ConsoleOutput::Write(const std::u16string& text) {
    if (failed_ || WriteText(stream_, text))
        return;
    // Set before the callback, so that text written from it cannot call it again.
    failed_ = true;
    if (whenFailed_)
        whenFailed_();
}

} // namespace cli
