#include "ExclusionSwitches.h"

#include "Trim.h"

namespace operations {

std::u16string ExclusionSwitches(const std::vector<BackupItem>& items) {
    std::u16string list;
    for (const BackupItem& item : items) {
        if (!item.isCheckBox || item.ticked)
            continue;
        std::u16string remaining = Trim(item.hint);
        while (!remaining.empty()) {
            std::u16string piece;
            const auto comma = remaining.find(u',');
            if (comma == std::u16string::npos) {
                piece = std::move(remaining);
                remaining.clear();
            } else {
                piece = remaining.substr(0, comma);
                remaining.erase(0, comma + 1);
            }
            if (piece.empty())
                break;
            if (!list.empty())
                list += u' ';
            list += u"-xr!\"" + piece + u'"';
        }
    }
    return list.empty() ? list : u' ' + list + u' ';
}

} // namespace operations
