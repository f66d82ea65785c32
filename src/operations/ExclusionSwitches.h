#pragma once

#include "operations/Form.h"

#include <string>
#include <vector>

namespace operations {

// The exclusion switches, as data: the name patterns that the unticked
// backup items leave out, in the group's order; each becomes one `-xr!`
// switch of 7-Zip.
using ExclusionSwitches = std::vector<std::u16string>;

// Each unticked item's hint, trimmed as a whole, gives its patterns,
// separated by commas. An empty piece ends that item's patterns, and the
// pieces themselves are not trimmed: blanks beside a comma stay in them.
ExclusionSwitches ExclusionPatterns(const std::vector<BackupItem>& items);

} // namespace operations
