/*
 * Picks percentages out of the output one character at a time and returns the latest one
 * completed.
 */
#include "archiver/ProgressParser.h"

#include <algorithm>

namespace archiver {

std::optional<int> ProgressParser::Feed(std::string_view bytes) {
    std::optional<int> latest;
    for (const char c : bytes) {
        // A chunk ending in "4" and a next one starting with "2%" give 42; in "a 7%" the letter
        // has cleared blanksOnly_, so the 7 is passed over.
        if (c >= '0' && c <= '9' && (inNumber_ || blanksOnly_)) {
            // Capped so that a long run of digits cannot overflow.
            number_ = inNumber_ ? std::min(number_ * 10 + (c - '0'), 1000) : c - '0';
            inNumber_ = true;
            blanksOnly_ = false;
            continue;
        }
        if (c == '%' && inNumber_ && number_ <= 100)
            latest = number_;
        inNumber_ = false;
        if (c == '\b' || c == '\r' || c == '\n')
            blanksOnly_ = true;
        else if (c != ' ')
            blanksOnly_ = false;
    }
    return latest;
}

} // namespace archiver
