#pragma once

#include "firefox/BackupItems.h"

#include <string>
#include <vector>

namespace flows {

// The exclusion switches, as data: the name patterns that the unticked
// backup items leave out, in the group's order; each becomes one `-xr!`
// switch of 7-Zip.
using ExclusionSwitches = std::vector<std::u16string>;

// Each unticked item's hint, trimmed as a whole, gives its patterns,
// separated by commas. An empty piece ends that item's patterns, and the
// pieces themselves are not trimmed: blanks beside a comma stay in them.
ExclusionSwitches ExclusionPatterns(const std::vector<firefox::BackupItem>& items);

// The program's own folders that can lie inside the profiles folder, by
// their paths inside it, to be left out of a backup at that one place: the
// work folder of a restore into a profiles folder that is a mount point
// (which stays when it could not be removed), and the pending folders the
// state folder records there (an earlier backup's, written inside before
// such a backup was refused, that a start could not remove). A user's entry
// of the same name anywhere else stays in.
ExclusionSwitches OwnFoldersIn(const std::u16string& profilesFolder);

} // namespace flows
