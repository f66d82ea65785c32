#pragma once
// The kinds of data a backup can leave out, as the Backup page offers them.

#include <string>

namespace firefox {

// One child of the Backup Items group, in the order the group holds them.
struct BackupItem {
    bool isCheckBox = true;
    bool ticked = true;
    std::u16string hint; // comma-separated file patterns
    std::string name;
};

} // namespace firefox
