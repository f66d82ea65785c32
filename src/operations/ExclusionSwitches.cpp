/*
 * Flattens the hints of unticked check boxes into one list of patterns, cutting each hint from the
 * left at its commas.
 */
#include "operations/ExclusionSwitches.h"

#include "operations/Trim.h"

namespace operations {

ExclusionSwitches ExclusionPatterns(const std::vector<BackupItem>& items) {
    ExclusionSwitches patterns;
    for (const BackupItem& item : items) {
        if (!item.isCheckBox || item.ticked)
            continue;
        std::u16string remaining = Trim(item.hint);
        // `a,b,` gives a and b, while `a,,b` gives only a.
        while (!remaining.empty()) {
            std::u16string piece;
            const auto comma = remaining.find(u',');
            if (comma == std::u16string::npos) {
                // A moved-from string has an unspecified value, so clearing it is what ends the
                // loop.
                piece = std::move(remaining);
                remaining.clear();
            } else {
                piece = remaining.substr(0, comma);
                remaining.erase(0, comma + 1);
            }
            if (piece.empty())
                break;
            patterns.push_back(std::move(piece));
        }
    }
    return patterns;
}

} // namespace operations
