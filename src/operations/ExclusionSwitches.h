#pragma once

#include "ui/Form.h"

#include <string>
#include <vector>

namespace operations {

using ui::BackupItem;

// The switches that leave the unticked items' patterns out of a backup:
// empty, or " " + the -xr!"pattern" switches separated by one space + " ".
// Only the hint as a whole is trimmed; an empty piece ends that item's
// patterns, so blanks beside a comma stay inside the quotes.
std::u16string ExclusionSwitches(const std::vector<BackupItem>& items);

} // namespace operations
